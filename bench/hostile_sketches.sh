#!/bin/sh
# Runs the worst sketches known for one slice and prints how long each slice took on this
# machine: voltaro-cli sketch runs setup and one run of loop (--ms 100, ticks 0 and 100), and
# the time of a do-nothing sketch run the same way is taken off.
# Usage: bench/hostile_sketches.sh [path/to/voltaro-cli]   (default build/src/cli/voltaro-cli)
set -e
cli=${1:-build/src/cli/voltaro-cli}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sketch() {  # name, loop body; each runs in loop() once
    printf '#include <Wire.h>\nString line;\nint values[1000];\nvoid setup() {\n  for (int i = 0; i < 4000; i++) line += "x";\n}\nvoid loop() {\n%s\n  delay(100000);\n}\n' "$2" > "$dir/$1.ino"
}

sketch empty ''
sketch circles_far 'double big = pow(10, 300); for (long i = 0; i < 199990; i++) display.drawCircle(64, 30 - big, big);'
sketch circles_1025 'for (long i = 0; i < 199990; i++) display.drawCircle(64, 32, 1025);'
sketch circles_off_screen 'for (long i = 0; i < 199990; i++) display.drawCircle(64, 2000, 1024);'
sketch long_lines 'for (long i = 0; i < 199990; i++) display.drawLine(-2048, 0, 2048, 63);'
sketch huge_rects 'double big = pow(10, 15); for (long i = 0; i < 199990; i++) display.drawRect(-big, 10, 2 * big, 40);'
sketch absurd_lines 'double big = pow(10, 300); for (long i = 0; i < 199990; i++) display.drawLine(-big, 0, big, 63);'
sketch circles_near_edge 'for (long i = 0; i < 199990; i++) display.drawCircle(64, -700, 1000.5);'
sketch long_printlns 'for (long i = 0; i < 199990; i++) Serial.println(line);'
sketch text_to_number 'String n = "12345678901234567890123456789012345"; double s = 0; for (long i = 0; i < 199990; i++) s += n.toFloat() + (n - 0);'
sketch string_methods 'for (long i = 0; i < 199990; i++) { String t = line.substring(1, 200); t.replace("x", "yy"); }'
sketch array_sort 'for (int i = 0; i < 1000; i++) values[i] = (i * 7919) % 1000; for (int i = 0; i < 440; i++) for (int j = 0; j < 440; j++) if (values[j] > values[j + 1]) { int t = values[j]; values[j] = values[j + 1]; values[j + 1] = t; }'
sketch big_arrays 'for (long i = 0; i < 2000; i++) { long a[1000000]; a[i] = i; }'
sketch calls 'for (long i = 0; i < 199990; i++) { String(i, HEX); map(i, 0, 10, 0, 100); }'
sketch long_searches 'String half = line.substring(0, 2000) + "y"; for (long i = 0; i < 199990; i++) { line.indexOf(half); line.lastIndexOf(half); }'
sketch long_replaces 'String half = line.substring(0, 2000) + "y"; for (long i = 0; i < 199990; i++) { String t = line; t.replace(half, "z"); }'
name=$(awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "N"; }')
printf '#define %s 13\nvoid setup() { pinMode(%s, OUTPUT); %s; }\n' "$name" "$name" "$name" > "$dir/long_define.ino"
# Words that begin with the name: a plain search would try the name at every position.
printf '#define %s 13\nvoid setup() { int %sA = 1; int B%s = 2; pinMode(%s, OUTPUT); }\n' "$name" "$name" "$name" "$name" > "$dir/long_define_near_misses.ino"
# A long sketch with one small definition: only what substitution adds is bounded.
awk 'BEGIN { printf "#define LED 13\nvoid setup() { pinMode(LED, OUTPUT); }\nvoid loop() {}\n"; for (i = 0; i < 100000; i++) printf "// %s\n", "padding padding padding padding padding padding"; }' > "$dir/long_sketch_define.ino"

now() { date +%s%N; }
run() {
    start=$(now)
    "$cli" sketch "$dir/$1.ino" --ms 100 > "$dir/$1.out" 2>&1 || true
    end=$(now)
    echo $(((end - start) / 1000000))
}
base=$(run empty)
printf '%-20s %10s  %s\n' sketch 'slice ms' 'first error'
for f in "$dir"/*.ino; do
    name=$(basename "$f" .ino)
    [ "$name" = empty ] && continue
    ms=$(($(run "$name") - base))
    err=$(grep -o '"error":"[^"]*"' "$dir/$name.out" | head -1 | cut -c1-70)
    printf '%-20s %10s  %s\n' "$name" "$ms" "$err"
done
