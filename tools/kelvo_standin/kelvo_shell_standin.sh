#!/bin/sh
# A batch tool for the server's tests only, never installed: what a job on a shared farm can
# do, since it runs each line of the script as a shell command. It prints the start line,
# then runs line after line (standard error with standard output) until "quit".
echo "<kelvo>"
while IFS= read -r line; do
    [ "$line" = quit ] && exit 0
    eval "$line" 2>&1
done
