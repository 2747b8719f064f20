#!/bin/bash
# usage: bench/library_idle_cpu.sh VELLORA_LIBRARY FOLDER [SECONDS]
# Starts the service on FOLDER, waits for its first index, then reads its CPU
# time (utime+stime, /proc/PID/stat fields 14 and 15) over SECONDS of idleness.
bin=$1; folder=$2; seconds=${3:-60}
out=$(mktemp)
"$bin" --port 0 --bind 127.0.0.1 "$folder" > "$out" 2>&1 &
pid=$!
for i in $(seq 1 300); do grep -q '^indexed' "$out" && break; sleep 0.1; done
grep '^indexed' "$out" | head -1
tick=$(getconf CLK_TCK)
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$seconds"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
kill -TERM $pid; wait $pid
echo "cpu over ${seconds} s idle: $((b-a)) ticks of 1/${tick} s = $(awk -v t=$((b-a)) -v h=$tick -v s=$seconds 'BEGIN{printf "%.3f%% of a core", 100*t/h/s}')"
cat "$out" | grep -v '^indexed\|^listening' | head -5
rm -f "$out"
