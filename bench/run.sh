#!/usr/bin/env bash
# make bench: runs the benchmarks of the optimised build in DIR and prints one table, each
# figure beside its budget. dravenok_bench measures each figure once, as many samples in one
# process: a figure with a floor or a run to compare with as the median of paired ratios (or
# differences), the two interleaved, with the quartiles around it (all in DIR/bench.json);
# then the window's scaling beside its floor (dravenok_scale_bench, its rows the same way),
# CPU time and peak memory from /proc of a program left waiting at its picture for 10 s on
# each host that can run here, CPU per key on the terminal beside its floor, the rows of make
# bench-window where it exists, and the web page's key and first screen where build-web has
# the page.
#   bench/run.sh DIR
#
# Adding a row: a line in the table of dravenok_bench's rows below (a benchmark reporting its
# counters through bench/paired.h), or, for a figure measured elsewhere, a command printing
# rows, one line of four tab-separated fields each (name, figure, budget, verdict), given to
# rows_from.
set -euo pipefail

dir=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=10
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rows=()
row() { rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }

# rows_from NAME COMMAND...: the rows COMMAND prints (its lines of other than four fields go to
# standard error); one row of NAME, not measured, when it fails.
rows_from() {
    local name=$1
    shift
    if "$@" >"$tmp/rows"; then
        while IFS=$'\t' read -r n figure budget result; do
            if [ -n "$result" ]; then row "$n" "$figure" "$budget" "$result"; else echo "$n" >&2; fi
        done <"$tmp/rows"
    else
        row "$name" "failed" "-" "not measured"
    fi
}

# within when VALUE <= LIMIT, or with "min" when VALUE >= LIMIT; else over
verdict() {
    awk -v v="$1" -v l="$2" -v min="${3:-}" 'BEGIN { print ((min ? v >= l : v <= l) ? "within" : "over") }'
}

echo "bench: dravenok_bench (about a minute; load average $(cut -d' ' -f1-3 /proc/loadavg))" >&2
(cd "$dir" && ./dravenok_bench --benchmark_out=bench.json --benchmark_out_format=json >/dev/null 2>"$tmp/bench.err") ||
    { cat "$tmp/bench.err" >&2; exit 1; }

# COUNTER of benchmark NAME (without its /iterations:1); empty when it did not run.
counter() {
    jq -r --arg name "$1" --arg field "$2" '.benchmarks[]
        | select((.run_name | sub("/iterations:1$"; "")) == $name and (.error_occurred | not))
        | .[$field] // empty' "$dir/bench.json"
}

# "M (Q1-Q3)" of COUNTER of NAME and its quartiles, each divided by DIVISOR and printed with FORMAT.
spread() {
    awk -v m="$(counter "$1" "$2")" -v a="$(counter "$1" "$2_q1")" -v c="$(counter "$1" "$2_q3")" -v d="$4" -v f="$3" \
        'BEGIN { printf f " (" f "-" f ")", m / d, a / d, c / d }'
}

# bench_row KIND BENCHMARK BUDGET NAME, the kinds:
#   time   a run of the benchmark: its median, within BUDGET microseconds
#   ms     the same in milliseconds
#   ratio  beside its floor: the median of the paired ratios, within BUDGET times (a BUDGET
#          of - makes a reference row)
#   extra  beside the same without: the median of the paired differences a run (a key wait
#          where the benchmark counts "waits"), within BUDGET microseconds
#   rate   the run without: its "commands" a second, at least BUDGET
#   share  beside the same without: the median of the paired ratios, within BUDGET times
#          (its speed at least 1/BUDGET of the other's)
bench_row() {
    local kind=$1 b=$2 budget=$3 name=$4 m per
    if [ -z "$(counter "$b" us)" ]; then
        row "$name" "failed (see $dir/bench.json)" "$budget" "not measured"
        return
    fi
    case $kind in
    time)
        m=$(counter "$b" us)
        row "$name" "$(spread "$b" us %.2f 1) us" "$budget us" "$(verdict "$m" "$budget")" ;;
    ms)
        m=$(awk -v u="$(counter "$b" us)" 'BEGIN { print u / 1000 }')
        row "$name" "$(spread "$b" us %.2f 1000) ms" "$budget ms" "$(verdict "$m" "$budget")" ;;
    ratio)
        m=$(counter "$b" ratio)
        local figure
        figure="$(printf '%.2f us, floor %.2f us: ' "$(counter "$b" us)" "$(counter "$b" floor_us)")$(spread "$b" ratio %.2f 1)x"
        if [ "$budget" = - ]; then row "$name" "$figure" - reference
        else row "$name" "$figure" "$budget x floor" "$(verdict "$m" "$budget")"; fi ;;
    extra)
        per=$(counter "$b" waits)
        per=${per:-1}
        m=$(awk -v e="$(counter "$b" extra_us)" -v p="$per" 'BEGIN { print e / p }')
        row "$name" "$(spread "$b" extra_us %.2f "$per") us more, without $(awk -v f="$(counter "$b" floor_us)" -v p="$per" \
            'BEGIN { printf "%.2f", f / p }') us" "$budget us" "$(verdict "$m" "$budget")" ;;
    rate)
        m=$(awk -v n="$(counter "$b" commands)" -v f="$(counter "$b" floor_us)" 'BEGIN { print n / f * 1e6 }')
        row "$name" "$(awk -v n="$(counter "$b" commands)" -v f="$(counter "$b" floor_us)" -v a="$(counter "$b" floor_us_q1)" \
            -v c="$(counter "$b" floor_us_q3)" 'BEGIN { printf "%.0f (%.0f-%.0f) /s", n / f * 1e6, n / c * 1e6, n / a * 1e6 }')" \
            ">= $budget /s" "$(verdict "$m" "$budget" min)" ;;
    share)
        m=$(counter "$b" ratio)
        row "$name" "1/$(spread "$b" ratio %.2f 1) of its speed" ">= 1/$budget of it" "$(verdict "$m" "$budget")" ;;
    esac
}

# dravenok_bench's rows: kind|benchmark|budget|name.
while IFS='|' read -r kind b budget name; do
    [ -n "$kind" ] && bench_row "$kind" "$b" "$budget" "$name"
done <<ROWS
time|BM_command/rotate_z|10|transform: rotate about z by 10 deg
time|BM_command/move_x|10|transform: move along x
time|BM_command/scale|10|transform: scale
ratio|BM_rotate_key_first_cube|1.5|rotate key, first cube, beside its floor
ratio|BM_rotate_key_large_cube|2|rotate key, cube after 60 scale keys ($(counter BM_rotate_key_large_cube pixels) px), beside its floor
extra|BM_record_key|30|record a frame of the rotate key (up to $(counter BM_record_key width)x$(counter BM_record_key height) px changed), beside the key alone
extra|BM_key_waits/recorded|30|2002 key waits recorded, a wait beside the same without
ratio|BM_numbers_line|1.5|the numbers file's line at a key wait, made and written, beside its floor
ratio|BM_convert_changed|-|convert the changed rectangle to 32-bit pixels ($(counter BM_convert_changed pixels) px), beside its floor
ratio|BM_convert_whole_picture|-|convert the whole picture 640x480 to 32-bit pixels, beside its floor
ratio|BM_convert_whole_text|-|convert the whole text screen 640x400 to 32-bit pixels, beside its floor
ratio|BM_rotation_keys|1.5|10^5 rotation keys, the whole program as a process, beside its floor's process
ms|BM_startup/help_screen|10|start-up to the help screen (Esc)
ms|BM_startup/picture|10|start-up to the picture, font read (Enter Esc)
rate|BM_piped_commands|100000|10^5 commands, headless, piped
share|BM_piped_commands|2|10^5 commands traced, beside the same untraced
share|BM_key_waits/snapshots|40|2002 key waits with snapshots, beside the same without
ROWS

echo "bench: the window's scaling beside its floor (about 5 s)" >&2
rows_from "window scaling" bash -c 'cd "$1" && ./dravenok_scale_bench' - "$dir"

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

# CPU per key of the terminal host in tmux at 160x50 and 80x24, each key drawn before the next,
# beside a bare ncursesw program drawing the same cells (bench/terminal/key_cpu.py, which checks
# that its screens are the program's).
for size in "160 50" "80 24"; do
    read -r cols lines <<<"$size"
    name="CPU per key, terminal ${cols}x${lines} (tmux), beside an ncursesw program drawing the same cells"
    if ! command -v tmux >/dev/null || [ ! -x "$dir/same_cells" ]; then
        row "$name" "skipped (no tmux or no same_cells)" "1.5 x floor" "not measured"
        continue
    fi
    echo "bench: CPU per key, terminal ${cols}x${lines} beside the same cells drawn by a bare ncursesw program" >&2
    if figures=$(python3 "$root/bench/terminal/key_cpu.py" "$dir" "$cols" "$lines" 2>"$tmp/keys.err"); then
        read -r terminal_us floor_us ratio keys <<<"$figures"
        row "$name" "$terminal_us us, floor $floor_us us: ${ratio}x (median of $keys keys' ratios)" "1.5 x floor" \
            "$(verdict "$ratio" 1.5)"
    else
        row "$name" "failed: $(head -n 1 "$tmp/keys.err")" "1.5 x floor" "not measured"
    fi
done

# The window's own rows.
if grep -q '^bench-window:' "$root/Makefile"; then
    echo "bench: make bench-window" >&2
    rows_from "make bench-window" make --no-print-directory -C "$root" bench-window
else
    row "window (make bench-window)" "no make bench-window" "-" "not measured"
fi

# The web page's rows, where the page is built (make web): a key (tests/web/keycost.mjs) and the
# first screen (tests/web/firstscreen.mjs), each beside a bare page.
web_row() {
    local name=$1 budget=$2 script=$3
    if [ ! -f "$root/build-web/index.html" ]; then
        row "$name" "skipped (no build-web: make web)" "$budget" "not measured"
    elif ! command -v chromium >/dev/null; then
        row "$name" "skipped (no chromium)" "$budget" "not measured"
    else
        echo "bench: $name, beside a bare page (Chromium)" >&2
        if (cd "$root/tests/web" && npm ci --no-audit --no-fund --silent >&2 && node "$script" "$root/build-web") >"$tmp/web"; then
            local n figure b result
            IFS=$'\t' read -r n figure b result <"$tmp/web"
            row "$n" "$figure" "$b" "$result"
        else
            row "$name" "failed (see above)" "$budget" "not measured"
        fi
    fi
}
web_row "a key on the web page, main-thread task time" "0.5 ms" keycost.mjs
web_row "the web page's first screen" "1.5 x floor" firstscreen.mjs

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
