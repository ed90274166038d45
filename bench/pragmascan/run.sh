#!/bin/sh
# pragmascan on a generated project of 2,000 implementations (about 100 lines each, the
# pragma ahead of the clause), then valuehdr on the model data group file it wrote.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work="$BENCH_OUT/pragmascan"
rm -rf "$work"
mkdir -p "$work/src"
count=2000
awk -v want="$count" -v dir="$work/src" 'BEGIN {
    split("CONSTANTS NO_CHK_VARS SAFETY_VARS PIC_REGISTER", kind, " ")
    print "<?xml version=\"1.0\"?>\n<db_xml>\n  <project name=\"bench\">" > (dir "/../bench.db")
    for (i = 0; i < want; i++) {
        name = sprintf("comp_%05d_i", i)
        printf "    <component_file path=\"%s\" name=\"comp_%05d\" suffix=\"mch\"/>\n", dir, i > (dir "/../bench.db")
        printf "    <component_file path=\"%s\" name=\"%s\" suffix=\"imp\"/>\n", dir, name > (dir "/../bench.db")
        file = dir "/" name ".imp"
        printf "IMPLEMENTATION\n    %s\nREFINES\n    comp_%05d\n\nCONCRETE_VARIABLES\n", name, i > file
        for (v = 0; v < 40; v++) printf "    var_%d,\n", v > file
        printf "    var_last\n\nINVARIANT\n" > file
        for (v = 0; v < 40; v++) printf "    var_%d : 0..255 &\n", v > file
        printf "    var_last : 0..255\n\n/* pragma %s */\nINITIALISATION\n", kind[i % 4 + 1] > file
        for (v = 0; v < 40; v++) printf "    var_%d := 0;\n", v > file
        printf "    var_last := 0\n\nEND\n" > file
        close(file)
    }
    print "  </project>\n</db_xml>" > (dir "/../bench.db")
}'
. "$here/../timing.sh"
best=$(best_of 3 "$BIN/pragmascan" "$work/bench.db" "$work/model_data_group.cfg")
echo "pragmascan: $count implementations in ${best} s: $(rate "$count" "$best") implementations/s"
best=$(best_of 3 "$BIN/valuehdr" "$work/model_data_group.cfg" "$work/include_constants.h")
echo "valuehdr: $((count / 4)) constants names in ${best} s"
