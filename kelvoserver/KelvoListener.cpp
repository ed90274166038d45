/*
 * Passes accepted descriptors on to the server, which as QObject parent also deletes the listener.
 */
#include "KelvoListener.h"

#include "KelvoServer.h"

namespace kelvoserver {

KelvoListener::KelvoListener(KelvoServer& server) : QTcpServer(&server), server(server) {}

void KelvoListener::incomingConnection(qintptr socketDescriptor) {
    server.takeConnection(socketDescriptor);
}

}  // namespace kelvoserver
