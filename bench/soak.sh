#!/usr/bin/env bash
# Soak: runs the real program under its own X server at a 1 ms tick for a
# number of minutes, feeding it random input through XTEST, and samples its
# resident memory every 10 s. Fails if the program crashes or ends on its own;
# reports the memory growth from the first sample after warm-up to the last.
#
#   bench/soak.sh [minutes] [program]
#     minutes  how long to feed input (default 10)
#     program  the binary (default build/Torvelin2)
#   SOAK_WARMUP  seconds before the reference sample (default 30)
#   SOAK_SEED    seed for the input choices (default: time of day)
#   SOAK_LOG     where the samples go (default: torvelin-soak-SEED.tsv in the
#                temp folder)
#
# Input never includes ESC, a double-click or a close: those end the program.
# At the end the script types ESC and expects a clean exit with status 0.
set -euo pipefail

minutes=${1:-10}
repo=$(cd "$(dirname "$0")/.." && pwd)
program=${2:-$repo/build/Torvelin2}
warmup=${SOAK_WARMUP:-30}
seed=${SOAK_SEED:-$(date +%s)}
sample_every=10   # s

[[ $minutes =~ ^[0-9]+$ && $minutes -gt 0 ]] || { echo "soak: minutes must be a positive whole number" >&2; exit 2; }
[[ -x $program ]] || { echo "soak: no program at $program (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/torvelin-soak.XXXXXX")
log=${SOAK_LOG:-${TMPDIR:-/tmp}/torvelin-soak-$seed.tsv}
xvfb_pid=""
program_pid=""

cleanup() {
  local status=$?
  # Only what this script started, by process id.
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "soak: FAIL: $*" >&2
  [[ -s $work/program.err ]] && { echo "--- program stderr ---" >&2; tail -n 40 "$work/program.err" >&2; }
  exit 1
}

# The X server picks a free display itself and writes its number once ready.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/displayfd" || fail "the X server did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display_number"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM

"$program" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!

# Alive means running, not a zombie waiting to be reaped.
alive() {
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$program_pid/status" 2>/dev/null) || return 1
  [[ -n $state && $state != Z ]]
}

ended_report() {
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  if ((status > 128)); then
    fail "the program died of signal $((status - 128)) $1"
  fi
  fail "the program exited with status $status $1"
}

window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name 'Torvelin' 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  alive || ended_report "before its window appeared"
  sleep 0.1
done
[[ -n $window ]] || fail "no window after 20 s"

# Away from the screen's corner, so captured drags reach negative positions.
xdotool windowmove "$window" 120 100
win_x=120 win_y=100 win_w=998 win_h=548
screen_w=1280 screen_h=1024
# Over the window the speed mode sets the 1 ms interval.
xdotool mousemove $((win_x + 400)) $((win_y + 200))

RANDOM=$seed
keys=',+-./*!'
others='abcxyzABCXYZ0123456789 =_?;:#@&()[]{}<>~^$%|\"'"'"
specials=(Tab Return BackSpace Delete Left Right Up Down Home End F1 F5 Shift_L Control_L space KP_Add KP_Subtract KP_Multiply KP_Divide KP_Decimal)
declare -A sent=([key]=0 [other]=0 [special]=0 [move]=0 [click]=0 [drag]=0)

# Milliseconds since the epoch; presses stay further apart than the toolkit's
# double-click interval (400 ms) so no two of them pair into a double-click.
now_ms() { date +%s%3N; }
last_press=0
press_gap=650   # ms

# A random point over the window, in px and py (no subshell: it would draw
# from a copy of the generator and repeat the parent's numbers).
inside() { px=$((win_x + RANDOM % win_w)) py=$((win_y + RANDOM % win_h)); }

wait_for_press_slot() {
  local wait_ms=$((last_press + press_gap - $(now_ms)))
  ((wait_ms > 0)) && sleep "$(printf '0.%03d' "$wait_ms")"
  return 0
}

act() {
  local roll=$((RANDOM % 100))
  if ((roll < 35)); then
    xdotool type --delay 0 -- "${keys:RANDOM % ${#keys}:1}"
    sent[key]=$((sent[key] + 1))
  elif ((roll < 45)); then
    xdotool type --delay 0 -- "${others:RANDOM % ${#others}:1}"
    sent[other]=$((sent[other] + 1))
  elif ((roll < 50)); then
    xdotool key --delay 0 "${specials[RANDOM % ${#specials[@]}]}"
    sent[special]=$((sent[special] + 1))
  elif ((roll < 85)); then
    inside; xdotool mousemove "$px" "$py"
    sent[move]=$((sent[move] + 1))
  elif ((roll < 93)); then
    wait_for_press_slot
    inside; xdotool mousemove "$px" "$py" click 1
    last_press=$(now_ms)
    sent[click]=$((sent[click] + 1))
  else
    # A drag: pressed over the window, the pointer stays captured while it
    # wanders off past every edge, and the release outside is no click.
    local button=$((RANDOM % 2 == 0 ? 1 : 3))
    wait_for_press_slot
    inside; xdotool mousemove "$px" "$py" mousedown "$button"
    last_press=$(now_ms)
    local _
    for _ in 1 2 3 4; do
      case $((RANDOM % 4)) in
        0) xdotool mousemove $((RANDOM % win_x)) $((RANDOM % screen_h)) ;;
        1) xdotool mousemove $((RANDOM % screen_w)) $((RANDOM % win_y)) ;;
        2) xdotool mousemove $((win_x + win_w + RANDOM % (screen_w - win_x - win_w))) $((RANDOM % screen_h)) ;;
        3) xdotool mousemove $((RANDOM % screen_w)) $((win_y + win_h + RANDOM % (screen_h - win_y - win_h))) ;;
      esac
    done
    xdotool mouseup "$button"
    inside; xdotool mousemove "$px" "$py"
    sent[drag]=$((sent[drag] + 1))
  fi
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$program_pid/status" 2>/dev/null; }
# User plus system CPU time in seconds, to show the ticks kept it busy.
cpu_s() {
  awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); printf "%.1f", ($12 + $13) / hz}' "/proc/$program_pid/stat"
}

printf 'elapsed_s\tvmrss_kb\n' >"$log"
start=$(date +%s)
deadline=$((start + minutes * 60))
next_sample=$start
reference="" reference_at="" max_rss=0 last_rss=0
echo "soak: ${minutes} min on $DISPLAY, program pid $program_pid, seed $seed, samples in $log"

while :; do
  now=$(date +%s)
  alive || ended_report "after $((now - start)) s"
  if ((now >= next_sample)); then
    rss=$(rss_kb)
    [[ -n $rss ]] || ended_report "after $((now - start)) s"
    printf '%d\t%d\n' $((now - start)) "$rss" >>"$log"
    last_rss=$rss
    ((rss > max_rss)) && max_rss=$rss
    if [[ -z $reference ]] && ((now - start >= warmup)); then
      reference=$rss reference_at=$((now - start))
    fi
    next_sample=$((next_sample + sample_every))
  fi
  ((now >= deadline)) && break
  act
  sleep "0.0$((RANDOM % 8 + 1))"
done

alive || ended_report "at the end"
echo "soak: the program used $(cpu_s) s of CPU time in $(($(date +%s) - start)) s"
total=0
for kind in "${!sent[@]}"; do total=$((total + sent[$kind])); done
echo "soak: survived $minutes min; input sent: $total actions" \
  "(table keys ${sent[key]}, other characters ${sent[other]}, other keys ${sent[special]}," \
  "moves ${sent[move]}, clicks ${sent[click]}, drags ${sent[drag]})"
if [[ -n $reference ]]; then
  growth=$((last_rss - reference))
  echo "soak: VmRSS ${reference} kB at ${reference_at} s (after warm-up), last ${last_rss} kB," \
    "growth ${growth} kB, max ${max_rss} kB"
else
  echo "soak: VmRSS last ${last_rss} kB, max ${max_rss} kB (run shorter than the ${warmup} s warm-up)"
fi

# The normal end: ESC quits with status 0.
wait_for_press_slot
xdotool key Escape
for _ in $(seq 100); do
  alive || break
  sleep 0.1
done
if alive; then
  fail "ESC did not end the program within 10 s"
fi
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "the program exited with status $status on ESC"
echo "soak: ESC ended the program with status 0"
