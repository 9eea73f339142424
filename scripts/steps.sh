# Sourced by the long test scripts (package-test.sh, board-test.sh): named steps, each timed,
# a table of the times at the end, and the copy of the tree a package is built in.

total_start=$SECONDS
step_start=$SECONDS
step_name=""
times=()

step() { # step NAME: ends the previous step and starts the next
  if [ -n "$step_name" ]; then
    times+=("$(printf '%4ds  %s' $((SECONDS - step_start)) "$step_name")")
    echo "   ($((SECONDS - step_start)) s)"
  fi
  step_name=$1
  step_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

steps_done() { # ends the last step and prints every step's time
  step ""
  echo "== times"
  printf '%s\n' "${times[@]}"
  echo "total $((SECONDS - total_start)) s"
}

copy_tree() { # copy_tree DEST: the tracked and new files of this tree, so nothing lands beside it
  mkdir "$1"
  git ls-files -z --cached --others --exclude-standard | tar -cf - --null -T - | tar -xf - -C "$1"
}
