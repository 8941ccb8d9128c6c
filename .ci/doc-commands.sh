# The commands the README and docs/ give, run word for word (sourced by .ci/run).
#
# Every command in a fenced sh block of README.md or docs/*.md (.ci/documented_commands.py
# extracts them) is either run by CI through doc_run, or listed with doc_exempt and the reason it
# cannot run here. doc_check_complete fails when a documented command is neither, and doc_run and
# doc_exempt fail when they are given a command the docs do not hold, so the two cannot drift
# apart. Each command is given on standard input, exactly as the docs write it.

doc_commands_file=$(mktemp)
doc_covered_file=$(mktemp)
.ci/documented_commands.py >"$doc_commands_file"

# The command on standard input, checked against the docs; recorded as covered.
doc_take() {
    doc_command=$(cat)
    if ! DOC_COMMAND="$doc_command" /usr/bin/python3 -c '
import os, sys
sys.exit(0 if os.environ["DOC_COMMAND"] in open(sys.argv[1]).read().split("\0") else 1)' \
        "$doc_commands_file"; then
        printf 'No document gives this command (the docs and .ci/ have drifted apart):\n%s\n' \
            "$doc_command" >&2
        exit 1
    fi
    printf '%s\0' "$doc_command" >>"$doc_covered_file"
}

# doc_run [--input TEXT] [--status N] [--for SECONDS] [--in DIR] <<'CMD' ... CMD
#   --input: the command's standard input (default: none, /dev/null)
#   --status: the exit status it must end with (default 0)
#   --for: a server: it runs that long, is then sent SIGTERM and must end with the status
#   --in: the folder it runs in (default: the checkout)
doc_run() {
    local input="" status=0 seconds="" folder=.
    while (($#)); do
        case "$1" in
            --input) input=$2; shift 2 ;;
            --status) status=$2; shift 2 ;;
            --for) seconds=$2; shift 2 ;;
            --in) folder=$2; shift 2 ;;
            *) echo "doc_run: unknown option $1" >&2; exit 1 ;;
        esac
    done
    doc_take
    printf '$ %s\n' "$doc_command"
    local actual=0
    if [[ -n "$seconds" ]]; then
        (cd "$folder" && exec bash -c "$doc_command") </dev/null &
        local pid=$!
        sleep "$seconds"
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" || actual=$?
    else
        (cd "$folder" && printf '%s' "$input" | bash -c "$doc_command") || actual=$?
    fi
    if ((actual != status)); then
        echo "The documented command ended with status $actual, expected $status" >&2
        exit 1
    fi
}

# doc_exempt REASON <<'CMD' ... CMD: a documented command CI cannot run here, and why.
doc_exempt() {
    doc_take
    printf 'not run (%s): %s\n' "$1" "${doc_command%%$'\n'*}"
}

# Every documented command was run or exempted.
doc_check_complete() {
    DOC_COMMANDS="$doc_commands_file" DOC_COVERED="$doc_covered_file" /usr/bin/python3 -c '
import os, sys
documented = open(os.environ["DOC_COMMANDS"]).read().split("\0")[:-1]
covered = set(open(os.environ["DOC_COVERED"]).read().split("\0"))
missing = [c for c in documented if c not in covered]
for command in missing:
    print("Documented, but neither run by CI nor exempted:\n  " + command.replace("\n", "\n  "),
          file=sys.stderr)
sys.exit(1 if missing else 0)'
}

# doc_fresh_root [--input TEXT] [--tests REGEX] <<'CMD' ... CMD: the command word for word in a
# clone inside a fresh Debian 12 root of its own (.ci/fresh-root), where it must install what it
# needs itself. With --tests, the command ends in ctest, and its ctest runs only the tests that
# REGEX names (-R), where CI's time cannot hold the whole suite a second time.
doc_fresh_root() {
    local options=() tests=""
    while (($#)); do
        case "$1" in
            --input) options=(--input "$2"); shift 2 ;;
            --tests) tests=$2; shift 2 ;;
            *) echo "doc_fresh_root: unknown option $1" >&2; exit 1 ;;
        esac
    done
    doc_take
    local command=$doc_command
    if [[ -n "$tests" ]]; then
        [[ "$command" == *"&& ctest "* ]] || { echo "doc_fresh_root: no ctest to narrow" >&2; exit 1; }
        command+=" -R '$tests'"
    fi
    .ci/fresh-root ${options[@]+"${options[@]}"} "$command"
}
