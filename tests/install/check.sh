# Sourced by the install tests. check WHAT COMMAND...: runs COMMAND, prints
# "ok: WHAT", or "FAILED: WHAT" with the command's output and sets failed=1.
# Needs $work, the test's scratch folder.
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    cat "$work/out"
    failed=1
  fi
}
