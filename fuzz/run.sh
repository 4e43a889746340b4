#!/bin/sh
# Runs one fuzz target of the fuzz build for a while, its log shown as it goes and kept in
# TARGET.log, then one line with the runs a second and the edges it reached. Its status is the
# target's: a finding fails it. Run in the fuzz build's directory.
#   run.sh TARGET SECONDS [libFuzzer options and corpus directories]
set -u
target=$1
seconds=$2
shift 2
status_file=$(mktemp)
{ "./$target" -max_total_time="$seconds" -print_final_stats=1 "$@" 2>&1; echo $? >"$status_file"; } | tee "$target.log"
status=$(cat "$status_file")
rm -f "$status_file"
awk -v target="$target" -v seconds="$seconds" '
    /^#[0-9]/ { for (i = 1; i < NF; ++i) if ($i == "cov:") edges = $(i + 1) }
    /^stat::number_of_executed_units:/ { runs = $2 }
    /^stat::average_exec_per_sec:/ { rate = $2 }
    END { printf "%s: %s runs in %s s, %s runs a second, %s edges\n", target, runs ? runs : "?", seconds,
                 rate ? rate : "?", edges ? edges : "?" }' "$target.log"
exit "$status"
