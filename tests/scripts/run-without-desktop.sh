#!/usr/bin/env bash
# scripts/run.sh without a desktop: one line that says so and what to do, before any build.
set -u
script=$1
errors=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$script" 2>&1 >/dev/null)
code=$?
[ "$code" -ne 0 ] || { echo "run.sh went on without a desktop"; exit 1; }
[ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || { echo "not one line: $errors"; exit 1; }
case $errors in
  *desktop*scripts/demo.sh*xvfb-run*) ;;
  *) echo "unexpected message: $errors"; exit 1 ;;
esac
