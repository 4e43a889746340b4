#!/usr/bin/env bash
# make bench: runs the benchmarks of the optimised build in DIR and prints one table, each
# figure beside its budget: medians of five repetitions of dravenok_bench (all runs kept in
# DIR/bench.json), the window's scaling beside its floor (dravenok_scale_bench), then CPU time and peak memory from /proc of a program left waiting at its
# picture for 10 s on each host that can run here, then the rows of make bench-window where it
# exists (one line each, four tab-separated fields: name, figure, budget, verdict).
#   bench/run.sh DIR
set -euo pipefail

dir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=10
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rows=()
row() { rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }

# within when VALUE <= LIMIT, or with "min" when VALUE >= LIMIT; else over
verdict() {
    awk -v v="$1" -v l="$2" -v min="${3:-}" 'BEGIN { print ((min ? v >= l : v <= l) ? "within" : "over") }'
}

echo "bench: dravenok_bench, 5 repetitions of each benchmark (about a minute)" >&2
# The repetitions of all benchmarks in a random order, so that a figure and its floor meet the
# machine's same moments of load.
(cd "$dir" && ./dravenok_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out=bench.json --benchmark_out_format=json >/dev/null 2>"$tmp/bench.err") ||
    { cat "$tmp/bench.err" >&2; exit 1; }

# FIELD of the median of benchmark NAME; time in microseconds; empty when it did not run.
median() {
    jq -r --arg name "$1" --arg field "$2" '.benchmarks[]
        | select(.run_name == $name and .aggregate_name == "median")
        | if $field == "time" then .real_time * {ns: 0.001, us: 1, ms: 1000, s: 1000000}[.time_unit]
          else .[$field] end' "$dir/bench.json"
}

# time_row NAME BENCHMARK BUDGET UNIT: UNIT is us or ms, BUDGET in it.
time_row() {
    local us
    us=$(median "$2" time)
    if [ -z "$us" ]; then
        row "$1" "failed (see $dir/bench.json)" "$3 $4" "not measured"
        return
    fi
    local value=$us
    [ "$4" = ms ] && value=$(awk -v u="$us" 'BEGIN { print u / 1000 }')
    row "$1" "$(printf '%.2f %s' "$value" "$4")" "$3 $4" "$(verdict "$value" "$3")"
}

# ratio_row NAME BENCHMARK FLOOR LIMIT: the median of BENCHMARK beside the median of its FLOOR
# from the same run; within when it takes at most LIMIT times the floor; a LIMIT of - makes a
# reference row.
ratio_row() {
    local us floor
    us=$(median "$2" time)
    floor=$(median "$3" time)
    if [ -z "$us" ] || [ -z "$floor" ]; then
        row "$1" "failed (see $dir/bench.json)" "$4 x floor" "not measured"
        return
    fi
    local ratio
    ratio=$(awk -v a="$us" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')
    local budget="$4 x floor" judged=reference
    if [ "$4" = - ]; then budget=-; else judged=$(verdict "$ratio" "$4"); fi
    row "$1" "$(printf '%.2f us, floor %.2f us: %sx' "$us" "$floor" "$ratio")" "$budget" "$judged"
}

time_row "transform: rotate about z by 10 deg" BM_command/rotate_z 10 us
time_row "transform: move along x" BM_command/move_x 10 us
time_row "transform: scale" BM_command/scale 10 us
ratio_row "rotate key, first cube ($(median BM_rotate_key/0 pixels) px)" BM_rotate_key/0 BM_rotate_key_lines_floor 1.5
ratio_row "the same, floor without the lines' set-up" BM_rotate_key/0 BM_rotate_key_floor/0 -
ratio_row "rotate key, cube after 60 scale keys ($(median BM_rotate_key/60 pixels) px)" BM_rotate_key/60 \
    BM_rotate_key_floor/60 2
changed=$(median BM_show_changed pixels)
time_row "convert the changed rectangle to 32-bit pixels, 1:1 (${changed:-?} px)" BM_show_changed 30 us
time_row "convert the whole picture 640x480 to 32-bit pixels, 1:1" BM_show_whole_picture 300 us
time_row "convert the whole text screen 640x400 to 32-bit pixels, 1:1" BM_show_whole_text 300 us
# The window's scaling beside its floor, judged by the median of interleaved pairs' ratios.
echo "bench: the window's scaling beside its floor (about 5 s)" >&2
if scaled=$(cd "$dir" && ./dravenok_scale_bench 2>"$tmp/scale.err"); then
    while IFS=$'\t' read -r name figure budget result; do row "$name" "$figure" "$budget" "$result"; done <<<"$scaled"
else
    row "window scaling" "failed: $(head -n 1 "$tmp/scale.err")" "1.5 x floor" "not measured"
fi
time_row "start-up to the help screen (Esc)" BM_startup/help_screen/real_time 10 ms
time_row "start-up to the picture, font read (Enter Esc)" BM_startup/picture/real_time 10 ms
rate=$(median BM_piped_commands/plain/real_time items_per_second)
if [ -n "$rate" ]; then
    row "10^5 commands, headless, piped" "$(printf '%.0f /s' "$rate")" ">= 100000 /s" "$(verdict "$rate" 100000 min)"
else
    row "10^5 commands, headless, piped" "failed (see $dir/bench.json)" ">= 100000 /s" "not measured"
fi
# The same traced, beside it.
traced=$(median BM_piped_commands/traced/real_time items_per_second)
name="10^5 commands traced, beside the same untraced"
if [ -n "$rate" ] && [ -n "$traced" ]; then
    row "$name" "$(awk -v t="$traced" -v p="$rate" 'BEGIN { printf "%.0f /s = %.2f of %.0f /s", t, t / p, p }')" \
        ">= 0.5 of it" "$(verdict "$(awk -v t="$traced" -v p="$rate" 'BEGIN { print t / p }')" 0.5 min)"
else
    row "$name" "failed (see $dir/bench.json)" ">= 0.5 of it" "not measured"
fi
# Key waits with a snapshot at each, beside the same run without them.
plain=$(median BM_key_waits/plain/real_time items_per_second)
shots=$(median BM_key_waits/snapshots/real_time items_per_second)
name="2002 key waits with snapshots, beside the same without"
if [ -n "$plain" ] && [ -n "$shots" ]; then
    ratio=$(awk -v s="$shots" -v p="$plain" 'BEGIN { print s / p }')
    row "$name" "$(awk -v s="$shots" -v p="$plain" 'BEGIN { printf "%.0f /s = 1/%.1f of %.0f /s", s, p / s, p }')" \
        ">= 1/40 of it" "$(verdict "$ratio" 0.025 min)"
else
    row "$name" "failed (see $dir/bench.json)" ">= 1/40 of it" "not measured"
fi

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

# Measures process PID, already waiting at its picture: adds its rows for HOST, its peak
# memory against MB (32 unless given) and beside NOTE where given.
measure_waiting() {
    local pid=$1 host=$2 budget=${3:-32} note=${4:-} before after peak
    before=$(cpu_ticks "$pid") || { not_measured "$host" "ended before the wait"; return; }
    sleep "$idle_seconds"
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) &&
        after=$(cpu_ticks "$pid") || { not_measured "$host" "ended while waiting"; return; }
    local percent
    percent=$(awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$idle_seconds" \
        'BEGIN { printf "%.2f", 100 * d / hz / s }')
    row "CPU waiting ${idle_seconds} s, $host" "$percent %" "0.1 %" "$(verdict "$percent" 0.1)"
    local mb
    mb=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    row "peak memory, $host" "$mb MB$note" "$budget MB" "$(verdict "$mb" "$budget")"
}

not_measured() {
    row "CPU waiting ${idle_seconds} s, $1" "$2" "0.1 %" "not measured"
    row "peak memory, $1" "$2" "${3:-32} MB" "not measured"
}

# The peak memory in MB of the program in tmux server TMUX's pane started with COMMAND, after
# a second of it; the pane gets a key then, which ends the bare programs.
peak_in_tmux() {
    local -n server=$1
    "${server[@]}" new-session -d -s bare -x 160 -y 50 "$2" || return 1
    sleep 1
    local pid mb
    pid=$("${server[@]}" list-panes -t bare -F '#{pane_pid}') &&
        mb=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status") || return 1
    "${server[@]}" send-keys -t bare q
    echo "$mb"
}

# Headless: Enter through a named pipe that then stays open without data; closing it ends the
# program (status 3, the keys ran out).
echo "bench: CPU and memory while waiting, headless (${idle_seconds} s)" >&2
mkfifo "$tmp/keys"
(cd "$dir" && exec env -i DRAVENOK_HOST=headless ./dravenok <"$tmp/keys" >/dev/null 2>&1) &
pid=$!
exec 3>"$tmp/keys"
printf '\r' >&3
sleep 1
measure_waiting "$pid" headless
exec 3>&-
wait "$pid" || true

# The terminal host in a tmux server of its own, 160x50, beside a bare ncursesw program in the
# same server.
host="terminal (tmux)"
if ! command -v tmux >/dev/null; then
    not_measured "$host" "tmux is not installed" 8
else
    echo "bench: CPU and memory while waiting, terminal under tmux (${idle_seconds} s)" >&2
    tmux=(tmux -L "dravenok-bench-$$" -f /dev/null)
    # A session that outlives the bare program's, so that the server does not end with it
    # while the next session starts.
    "${tmux[@]}" new-session -d -s keep "sleep 600"
    bare=""
    if [ -x "$dir/bare_terminal" ] && mb=$(peak_in_tmux tmux "exec '$dir/bare_terminal'"); then
        bare=" (bare ncursesw $mb MB)"
        row "peak memory, bare ncursesw program (tmux)" "$mb MB" "-" "reference"
    fi
    "${tmux[@]}" new-session -d -s dravenok -x 160 -y 50 "cd '$dir' && exec env -u DRAVENOK_SNAPSHOTS -u DRAVENOK_TRACE \
        DRAVENOK_HOST=terminal ./dravenok 2>'$tmp/terminal.err'"
    sleep 1
    if pid=$("${tmux[@]}" list-panes -t dravenok -F '#{pane_pid}' 2>/dev/null); then
        "${tmux[@]}" send-keys -t dravenok Enter
        sleep 1
        measure_waiting "$pid" "$host" 8 "$bare"
        "${tmux[@]}" send-keys -t dravenok Escape
        sleep 0.5
    else
        not_measured "$host" "did not start: $(head -n 1 "$tmp/terminal.err")" 8
    fi
    "${tmux[@]}" kill-server 2>/dev/null || true
fi

# CPU per key on a pseudo-terminal of 160x50, each key drawn before the next, beside the same
# keys headless (bench/terminal/key_cpu.py).
echo "bench: CPU per key, terminal on a pty of 160x50 and headless" >&2
name="CPU per key, terminal 160x50 (pty), beside headless"
if figures=$(python3 "$root/bench/terminal/key_cpu.py" "$dir" 160 50 2>"$tmp/keys.err"); then
    read -r terminal_us headless_us keys <<<"$figures"
    terminal_ms=$(awk -v u="$terminal_us" 'BEGIN { printf "%.3f", u / 1000 }')
    row "$name" "$terminal_ms ms, headless $(awk -v u="$headless_us" 'BEGIN { printf "%.3f", u / 1000 }') ms ($keys keys)" \
        "0.5 ms" "$(verdict "$terminal_ms" 0.5)"
else
    row "$name" "failed: $(head -n 1 "$tmp/keys.err")" "0.5 ms" "not measured"
fi

# The window's own rows; its other output goes to standard error.
window_not_measured() {
    row "CPU waiting ${idle_seconds} s, window (Xvfb)" "$1" "0.1 %" "not measured"
    row "peak memory, window" "$1" "32 MB" "not measured"
}
if ! grep -q '^bench-window:' "$root/Makefile"; then
    window_not_measured "no make bench-window"
elif echo "bench: make bench-window" >&2 && make --no-print-directory -C "$root" bench-window >"$tmp/window"; then
    while IFS=$'\t' read -r name figure budget result; do
        if [ -n "$result" ]; then row "$name" "$figure" "$budget" "$result"; else echo "$name" >&2; fi
    done <"$tmp/window"
else
    window_not_measured "make bench-window failed"
fi

# Each column as wide as its widest entry.
widths=(7 6 6)
for r in "${rows[@]}"; do
    IFS=$'\t' read -r -a cell <<<"$r"
    for i in 0 1 2; do
        if [ ${#cell[i]} -gt ${widths[i]} ]; then widths[i]=${#cell[i]}; fi
    done
done
format="%-${widths[0]}s  %-${widths[1]}s  %-${widths[2]}s  %s\n"
printf "\n$format" measure figure budget verdict
printf "$format" ------- ------ ------ -------
for r in "${rows[@]}"; do
    IFS=$'\t' read -r name figure budget result <<<"$r"
    printf "$format" "$name" "$figure" "$budget" "$result"
done
echo
echo "Every run of dravenok_bench: $dir/bench.json"
