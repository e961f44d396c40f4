# shellcheck shell=bash
# Sourced by the shell checks: `check DESCRIPTION COMMAND...` runs the
# command and counts it in $passed or $failed, naming each failure.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    [ -n "${QEB_CHECK_QUIET:-}" ] || echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
