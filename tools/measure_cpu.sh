#!/usr/bin/env bash
# CPU use of the whole program over an interval, with a per-thread breakdown.
#
# Starts the program from a temporary copy of its folder (so no one's settings are
# touched), optionally with the simulated adapter on a pseudo-terminal that it publishes
# as /dev/serial/by-id/<name> (needs write access to /dev/serial/by-id), lets it settle,
# then sums utime+stime of every thread over the interval.
#
#   bash scripts/with-display tools/measure_cpu.sh [options]
#
# Options:
#   --bin DIR        folder of tavrel and tavrel-sim-adapter (default build/release/bin)
#   --seconds N      measured interval (default 10)
#   --settle N       seconds before the interval starts (default 5)
#   --port MODE      none (default): no port saved
#                    silent: a port that is open but never sends anything
#                    device: an adapter that answers the initialisation, then streams
#                            --rate controller reports a second
#   --rate N         reports a second for device (default 1000)
# (bench_e2e_latency measures the screen mirror and the latency.)
#   --size WxH       window size remembered for every skin (default: the skin's own)
#   --help-dialog    leave the start-up help dialog on (it is switched off by default)
#   --keep           keep the temporary folder and print where it is
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/release/bin"
seconds=10
settle=5
port_mode=none
rate=1000
size=""
help_dialog=false
keep=false
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$(cd "$2" && pwd)"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --port) port_mode="$2"; shift 2 ;;
    --rate) rate="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --help-dialog) help_dialog=true; shift ;;
    --keep) keep=true; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: run it as  bash scripts/with-display $0 ..." >&2
  exit 2
fi

work="$(mktemp -d /tmp/tavrel-measure.XXXXXX)"
app_pid=""
sim_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  if $keep; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cp -r "$bin/." "$work/"
rm -f "$work/settings.json"

port=""
if [ "$port_mode" != none ]; then
  link="tavrel-measure-$$"
  case "$port_mode" in
    silent) sim_args=(--mode idle) ;;
    device) sim_args=(--device --type gc --rate "$rate") ;;
    *) echo "unknown port mode $port_mode" >&2; exit 2 ;;
  esac
  "$work/tavrel-sim-adapter" "${sim_args[@]}" --by-id "$link" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -e "/dev/serial/by-id/$link" ] && break
    sleep 0.1
  done
  [ -e "/dev/serial/by-id/$link" ] || { echo "the simulated adapter did not publish its link" >&2; cat "$work/sim.log" >&2; exit 1; }
  port="/dev/serial/by-id/$link"
fi

python3 - "$work/settings.json" "$port" "$help_dialog" "$size" "$work" <<'EOF'
import json, os, sys
import xml.etree.ElementTree as ET
path, port, help_dialog, size, work = sys.argv[1:6]
settings = {"port": port, "show_startup_help": help_dialog == "true"}
if size:
    w, h = (int(v) for v in size.lower().split("x"))
    # Every background of every skin shipped beside the program remembers this size.
    sizes = {}
    skins = os.path.join(work, "skins")
    for root, _, files in os.walk(skins):
        if "skin.xml" not in files:
            continue
        rel = os.path.relpath(root, work).replace(os.sep, "/")
        try:
            tree = ET.parse(os.path.join(root, "skin.xml"))
        except ET.ParseError:
            continue
        # A background is known by its name or by its image; remember both.
        for bg in tree.getroot().iter("background"):
            for bid in (bg.get("name"), bg.get("image")):
                if bid:
                    sizes[rel + ":" + bid] = [w, h]
    settings["skin_window_sizes"] = sizes
with open(path, "w") as f:
    json.dump(settings, f)
EOF

GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$work/tavrel" >"$work/tavrel.log" 2>&1 &
app_pid=$!
sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$work/tavrel.log" >&2; exit 1; }
# The window's size, as the X server has it.
if command -v xwininfo >/dev/null; then
  geometry="$(xwininfo -root -tree 2>/dev/null | sed -n 's/.*"Tavrel[^"]*": ([^)]*) *\([0-9]*x[0-9]*\)[+-].*/\1/p' | head -1)"
  echo "window ${geometry:-not found}"
fi

# utime+stime (clock ticks) of every thread: "tid name ticks" lines.
sample() {
  for f in /proc/"$app_pid"/task/*/stat; do
    [ -r "$f" ] || continue
    tid="${f%/stat}"; tid="${tid##*/}"
    # The name sits in parentheses and may hold spaces; fields after it are fixed.
    line="$(cat "$f" 2>/dev/null)" || continue
    name="${line#*(}"; name="${name%)*}"
    rest="${line##*) }"
    set -- $rest
    echo "$tid ${name// /_} $(( ${12} + ${13} ))"
  done
}
total_ticks() { set -- $(sed 's/.*) //' /proc/"$app_pid"/stat); echo $(( ${12} + ${13} )); }

hz="$(getconf CLK_TCK)"
before="$(sample)"
t0="$(total_ticks)"
start_ns="$(date +%s%N)"
sleep "$seconds"
t1="$(total_ticks)"
end_ns="$(date +%s%N)"
after="$(sample)"

python3 - "$hz" "$start_ns" "$end_ns" "$t0" "$t1" <<EOF
import sys
hz, s, e, t0, t1 = (int(v) for v in sys.argv[1:6])
secs = (e - s) / 1e9
before = {}
for line in """$before""".strip().splitlines():
    tid, name, ticks = line.split()
    before[tid] = int(ticks)
per = {}
for line in """$after""".strip().splitlines():
    tid, name, ticks = line.split()
    d = int(ticks) - before.get(tid, 0)
    per[name] = per.get(name, 0) + d
print(f"interval {secs:.2f} s, port mode: $port_mode, rate: $rate")
print(f"whole program: {100.0 * (t1 - t0) / hz / secs:.2f}% of one core")
for name, d in sorted(per.items(), key=lambda kv: -kv[1]):
    if d:
        print(f"  {name:24s} {100.0 * d / hz / secs:6.2f}%")
EOF
