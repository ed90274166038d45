// Drives one batch run on a kelvoserver: working directory, uploads, the script with its
// output streamed to standard output, result files fetched, clean-up.
#include "common/fatal.h"
#include "kelvo_connection.h"
#include "kelvo_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace {

constexpr const char* usage_text =
    "Usage: kelvo_client [-s server] [-p port] [-u file]... [-g name]... [-o dir] script\n"
    "       kelvo_client [-s server] [-p port] -P\n"
    "  -s server  host name or address of the kelvoserver (default 127.0.0.1)\n"
    "  -p port    its port (default 58612)\n"
    "  -u file    uploads file into the run's working directory under its base name\n"
    "  -g name    fetches the file name of the working directory after the run\n"
    "  -o dir     directory the fetched files are written to (default .)\n"
    "  script     file holding the batch script, or - for standard input\n"
    "  -P         only checks that the server answers (Ping); status 0 when it does\n"
    "The tool's output goes to standard output; the client's own notes to standard error.\n";

// The path "-" stands for standard input and reports success even when that is empty; any other
// path is opened in binary mode so the bytes reach the server unchanged.
bool read_whole(const std::string& path, std::string& content) {
    if (path == "-") {
        content.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Cuts after the last slash: "data/in/a.txt" gives "a.txt", and a path without a slash comes back
// whole. It serves both directions, naming an upload on the server and a fetched file on the local
// disk.
std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Must not return, because callers go straight on to code that relies on the step having worked.
// The reason comes from the session, which has already copied any connection error into its own.
[[noreturn]] void session_failed(const char* step, const kelvo_session& session) {
    tools::fatal(std::string("kelvo_client: ") + step + ": " + session.error());
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string server = "127.0.0.1";
    int port = 58612;
    std::vector<std::string> uploads;
    std::vector<std::string> fetches;
    std::string out_dir = ".";
    bool ping_only = false;
    int option = 0;
    // The leading "+" stops option parsing at the first argument that is no option, so all options
    // must stand before the script. A lone "-" counts as such an argument and therefore arrives as
    // the script name.
    while ((option = getopt(argc, argv, "+s:p:u:g:o:Ph")) != -1) {
        switch (option) {
            case 'P':
                ping_only = true;
                break;
            case 's':
                server = optarg;
                break;
            case 'p':
                port = std::atoi(optarg);
                break;
            case 'u':
                uploads.emplace_back(optarg);
                break;
            case 'g':
                fetches.emplace_back(optarg);
                break;
            case 'o':
                out_dir = optarg;
                break;
            case 'h':
                std::fputs(usage_text, stdout);
                tools::finish(0);
            default:
                tools::fail(stderr, usage_text);
        }
    }
    // Ping takes no script and a batch run takes exactly one: "-u a b script" leaves two arguments
    // and is refused. A port that is no number becomes 0 through atoi and fails the range check
    // here.
    if (argc - optind != (ping_only ? 0 : 1) || port <= 0 || port > 65535) {
        tools::fail(stderr, usage_text);
    }
    if (ping_only) {
        kelvo_connection connection;
        if (!connection.open(server, port)) {
            tools::fatal("kelvo_client: cannot connect: " + connection.error());
        }
        // A ping waits at most 30 seconds for a reply instead of the session's default 60.
        kelvo_session session(connection, 30000);
        // Close follows the pong so that the exchange ends in an orderly way; status 0 needs the
        // server to close the connection as well as to answer.
        if (!session.ping() || !session.close()) {
            session_failed("Ping", session);
        }
        tools::finish(0);
    }
    std::string script;
    // Read before connecting, so an unreadable script ends the client before a working directory
    // has been requested.
    if (!read_whole(argv[optind], script)) {
        tools::fatal(std::string("kelvo_client: cannot read ") + argv[optind]);
    }

    kelvo_connection connection;
    if (!connection.open(server, port)) {
        tools::fatal("kelvo_client: cannot connect: " + connection.error());
    }
    // The session keeps a reference to the connection, so the connection has to be declared first
    // and outlive it.
    kelvo_session session(connection);
    if (!session.make_work_dir()) {
        session_failed("MakeWorkDir", session);
    }
    // Uploads need the working directory made above and must be complete before the script that
    // may use them starts. Each file is held in memory whole, one at a time.
    for (const auto& path : uploads) {
        std::string content;
        if (!read_whole(path, content)) {
            tools::fatal("kelvo_client: cannot read " + path);
        }
        if (!session.upload(base_name(path), content)) {
            // The temporary string behind c_str() lives until the end of this full expression,
            // which covers the whole call.
            session_failed(("upload of " + path).c_str(), session);
        }
        std::cerr << "kelvo_client: uploaded " << base_name(path) << " (" << content.size()
                  << " bytes)\n";
    }
    // Each chunk is flushed as it arrives, so a reader of standard output can follow a long run.
    // The chunk is written by length, which keeps zero bytes intact.
    const bool ran = session.run(script, [](std::string_view chunk) {
        std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::cout.flush();
    });
    if (!ran) {
        session_failed("RunKelvo", session);
    }
    std::cerr << "kelvo_client: batch run finished\n";
    int status = 0;
    for (const auto& name : fetches) {
        std::string content;
        const auto got = session.get_file(name, content);
        if (got == kelvo_session::fetch::failed) {
            session_failed(("GetFile " + name).c_str(), session);
        }
        // A missing result is not fatal: the loop goes on to the other names and clean-up still
        // happens, but the exit status becomes 1.
        if (got == kelvo_session::fetch::not_available) {
            std::cerr << "kelvo_client: " << name << " is not available on the server\n";
            status = 1;
            continue;
        }
        // Only the base name is used, so fetching "sub/x.log" with "-o out" writes "out/x.log" and
        // needs no subdirectory. An existing file of that name is replaced.
        const std::string target = out_dir + "/" + base_name(name);
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!file) {
            tools::fatal("kelvo_client: cannot write " + target);
        }
        std::cerr << "kelvo_client: fetched " << name << " into " << target << " ("
                  << content.size() << " bytes)\n";
    }
    // Has to come after the last fetch, since the server ends the connection in response and no
    // further request could be answered.
    if (!session.clean_up()) {
        session_failed("CleanUp", session);
    }
    tools::finish(status);
}
