# Sourced by the file-dialog test cases: a private X server for the case, a D-Bus session and a
# temporary HOME around it, and helpers that start, drive and check the dialog program.
# The caller sets FILE_DIALOG, PARENT_WINDOW, WINDOW_CHECKSUM and DIALOG_PROBE to the built programs.
set -euo pipefail

# How long, in seconds, one step (a window to appear, the program to end) may take on a loaded
# machine before the case fails; steps normally take well under a second.
patience=60

# Ends the case with a message. A dialog that is still running leaves its state behind first.
fail() {
    trap - ERR
    echo "FAIL: $*" >&2
    dialog_running && show_dialog_state >&2
    exit 1
}

# What the case needs to find out why a dialog did not end: its threads' stacks and the windows
# of the server. Each step is bounded: a dialog stuck in the X server must not hold up the report.
show_dialog_state() {
    echo "--- threads of the dialog (pid $dialog_pid):"
    timeout 60 gdb -p "$dialog_pid" -batch -nx -ex 'thread apply all bt' 2>&1 |
        grep -v -e '^\[New LWP' -e '^\[Thread debugging' -e '^Using host libthread_db' || true
    echo "--- windows of the X server:"
    timeout 10 xwininfo -root -tree 2>&1 || true
    echo "--- visible windows of the dialog:"
    timeout 10 xdotool search --onlyvisible --pid "$dialog_pid" 2>&1 || true
    echo "--- end of the dialog's state"
}

# Runs the case function named $1 on its own X server, in its own D-Bus session, with its own
# HOME: without a session bus, autolaunched D-Bus and accessibility daemons outlive the program.
run_case() {
    local name=$1
    if [ -n "${DIALOG_CASE_WORK:-}" ]; then
        cd "$DIALOG_CASE_WORK"
        # An orphaned dialog is no job of ours: it is ended by its pid while it still runs.
        trap 'kill $(jobs -p) 2>/dev/null || true; ! dialog_running || kill "$dialog_pid" || true' EXIT
        # A step that fails says so: set -e alone would end the case without a word.
        set -E
        trap 'fail "line $LINENO: \"$BASH_COMMAND\" ended with status $?"' ERR
        "case_$name"
        echo "$name: ok"
        return
    fi
    local work
    work=$(mktemp -d)
    # Without -noreset the server resets each time its last client leaves, and drops a client
    # that connects at that moment: an xdotool call just after the dialog has ended.
    coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -noreset 2>"$work/xvfb.log"; }
    local xvfb_pid=$XVFB_PID
    trap "kill $xvfb_pid 2>/dev/null; rm -rf '$work'" EXIT
    local display
    read -r -t "$patience" -u "${XVFB[0]}" display || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    mkdir "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    # Nothing of the user's desktop set-up may reach the program: its folders follow HOME.
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u GTK_MODULES \
        DISPLAY=:$display HOME=$work/home XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory \
        NO_AT_BRIDGE=1 LC_ALL=C.UTF-8 DIALOG_CASE_WORK=$work dbus-run-session -- "$BASH" "$0" "$name"
}

# --- the dialog process -------------------------------------------------------------------------

# start_dialog ARGS...: runs the program in the background; its output goes to out and err.
start_dialog() {
    "$FILE_DIALOG" "$@" >out 2>err &
    dialog_pid=$!
    dialog_status=
}

# Sets visible_windows to the ids of the dialog's visible windows, one a line (none: empty); with
# --sync it waits, up to the patience, for one. A window destroyed while xdotool looks at it ends
# the search with BadWindow: the windows changed under the query, which is asked again. Any other
# error fails the case: a refused connection must not read as "no windows".
find_visible_windows() {
    local attempt
    for attempt in 1 2 3 4 5; do
        if visible_windows=$(timeout "$patience" xdotool search "$@" --onlyvisible --pid "$dialog_pid" 2>xdotool.err) ||
            [ ! -s xdotool.err ]; then
            return 0
        fi
        grep -q BadWindow xdotool.err || break
    done
    fail "xdotool could not list the dialog's windows: $(cat xdotool.err)"
}

# The dialog's visible windows, the chooser first; waits until there is one.
dialog_window() {
    find_visible_windows --sync
    [ -n "$visible_windows" ] || fail "no dialog window appeared; stderr: $(cat err)"
    head -1 <<<"$visible_windows"
}

# There is no window manager: focus is given, not taken.
focus_dialog() {
    window=$(dialog_window)
    xdotool windowfocus --sync "$window"
}

# Polls CONDITION... every 50 ms for up to TENTHS tenths of a second.
wait_until() {
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths * 2; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    "$@"
}

dialog_running() { [ -n "${dialog_pid:-}" ] && [ -z "${dialog_status:-}" ] && kill -0 "$dialog_pid" 2>/dev/null; }

# True once the program has ended; records its exit status.
dialog_ended() {
    [ -n "$dialog_status" ] && return 0
    kill -0 "$dialog_pid" 2>/dev/null && return 1
    dialog_status=0
    wait "$dialog_pid" || dialog_status=$?
}

# Waits up to $1 tenths of a second (or the patience) for the program to end.
wait_for_exit() {
    wait_until "${1:-$((patience * 10))}" dialog_ended
}

# press_until KEYS [CONDITION...]: presses the keys until the program ends or CONDITION holds.
# GTK drops a Return that comes too soon after typing into the location field (its completion
# is still loading), so keys that changed nothing within press_interval tenths of a second are
# pressed again, after twice as long each time: GTK answers a Return with a file query that the
# next Return cancels, and on a loaded machine that query takes a while.
press_until() {
    local keys=$1 deadline=$((SECONDS + patience)) interval=${press_interval:-5}
    shift
    while ((SECONDS < deadline)); do
        xdotool key --clearmodifiers $keys
        wait_until "$interval" ended_or "$@" && return 0
        interval=$((interval * 2 > 100 ? 100 : interval * 2))
    done
    fail "the dialog did not react to $keys"
}
ended_or() { dialog_ended || { [ $# -gt 0 ] && "$@"; }; }

press_until_exit() {
    press_until "$1"
    dialog_ended || fail "the dialog is still open"
}

# Types a path into the location field, as a user does after ctrl+L. Keys that reach the field
# before GTK has drawn it are lost, so the typing waits until the top of the chooser has changed.
type_location() {
    wait_until $((patience * 10)) top_of_window_differs blank || fail "the chooser was never drawn"
    local before
    before=$(top_of_window)
    xdotool key --clearmodifiers ctrl+l
    wait_until $((patience * 10)) top_of_window_differs "$before" || fail "ctrl+L showed no location field"
    xdotool type --delay 5 "$1"
}
top_of_window() { "$WINDOW_CHECKSUM" "$window" 40; }
top_of_window_differs() {
    local now
    now=$(top_of_window) || fail "the window's checksum could not be taken"  # a condition: no ERR trap here
    [ "$now" != "$1" ]
}

# --- checks -------------------------------------------------------------------------------------

show_bytes() { od -An -c "$1" | head -20; }

expect_status() {
    [ "$dialog_status" = "$1" ] || fail "exit status $dialog_status, expected $1; stdout: $(cat out); stderr: $(cat err)"
}

# expect_bytes FILE TEXT: the file holds exactly TEXT (no line end added).
expect_bytes() {
    local file=$1
    printf '%s' "$2" >expected
    cmp -s expected "$file" || fail "$file holds:$(show_bytes "$file")
expected:$(show_bytes expected)"
}

# Standard error without the noise that GTK and D-Bus print here on every run.
filtered_stderr() {
    grep -v -e 'WIDGET_REALIZED_FOR_EVENT' -e 'Failed to set fd limit' -e '^$' err || true
}
