#!/bin/sh
# Tries the door over telnet on one machine, the way a BBS runs a socket door:
#
#   sh try-door.sh PORT LOG TABLE [add] [edit] [del] [f]
#
# listens on PORT of this machine and starts one door for each connection on
# the connection's own socket, with a DOOR32.SYS of its own: comm type 2 and
# handle 0 (the socket is the door's standard input), and the lowest node
# number no other connection holds. The door then does the telnet itself, so
# `telnet localhost PORT` and `plink -telnet -P PORT localhost` work as they
# come. Every door appends to LOG. Ctrl-C ends the listener. Set ROWLEX to the
# door's path when it is not the `rowlex` on PATH. Needs socat.
set -u

if [ "${1-}" = "--connection" ]; then
  # One connection: socat has made the socket our standard input and output.
  # The listener's words come back from its file, one to a line.
  set --
  while IFS= read -r word; do
    set -- "$@" "$word"
  done <"$ROWLEX_TRY_DIR/words"
  log=$1
  shift
  node=1
  # mkdir either makes the node's directory or finds it taken, never both, so
  # two connections that come at once get two numbers.
  while ! mkdir "$ROWLEX_TRY_DIR/node$node" 2>/dev/null; do
    node=$((node + 1))
    if [ "$node" -gt 99 ]; then
      echo "try-door.sh: no free node (99 connections)" >&2
      exit 1
    fi
  done
  dir=$ROWLEX_TRY_DIR/node$node
  trap 'rm -rf "$dir"' EXIT
  trap 'exit 1' HUP INT TERM
  # DOOR32.SYS: comm type, handle, baud, BBS software, user record, real name,
  # alias, security level, minutes left, emulation (1 ANSI), node.
  printf '2\r\n0\r\n115200\r\ntry-door.sh\r\n1\r\nTest Caller\r\nTester\r\n10\r\n60\r\n1\r\n%s\r\n' \
    "$node" >"$dir/DOOR32.SYS" || exit 1
  # Not exec: the node's directory is taken away when the door ends.
  "${ROWLEX:-rowlex}" --dropfile "$dir/DOOR32.SYS" --log "$log" "$@"
  exit $?
fi

if [ $# -lt 3 ]; then
  echo "usage: sh try-door.sh PORT LOG TABLE [add] [edit] [del] [f]" >&2
  exit 2
fi
case $1 in
  '' | *[!0-9]*)
    echo "try-door.sh: '$1' is no port number" >&2
    exit 2
    ;;
esac
if ! command -v socat >/dev/null 2>&1; then
  echo "try-door.sh: socat is not installed (apt install socat)" >&2
  exit 2
fi
port=$1
shift
case $0 in
  /*) script=$0 ;;
  *) script=$(pwd)/$0 ;;
esac
ROWLEX_TRY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/rowlex-try.XXXXXX") || exit 1
export ROWLEX_TRY_DIR
trap 'rm -rf "$ROWLEX_TRY_DIR"' EXIT
trap 'exit 0' HUP INT TERM

# The words go to the connections through a file, so that no path has to
# survive socat's own quoting; the script's path goes in the environment.
for word in "$@"; do
  case $word in
    *'
'*)
      echo "try-door.sh: a word holds a line break" >&2
      exit 2
      ;;
  esac
  printf '%s\n' "$word"
done >"$ROWLEX_TRY_DIR/words" || exit 1
ROWLEX_TRY_SCRIPT=$script
export ROWLEX_TRY_SCRIPT
echo "try-door.sh: listening on port $port; connect with: telnet localhost $port" >&2
# nofork: the door gets the connection's socket itself, not a pipe to socat.
socat "TCP-LISTEN:$port,reuseaddr,fork" 'SYSTEM:exec sh \"$ROWLEX_TRY_SCRIPT\" --connection,nofork'
