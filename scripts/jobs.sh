# Sourced by the build and test scripts: the number of parallel jobs for the build (Ninja) and
# for CTest. TARVO_JOBS sets it for every script (fewer jobs on a machine with little memory:
# each compile job holds hundreds of megabytes); a script's own variable
# (TARVO_ASAN_JOBS, ...), given as the first argument, wins over it. Default: one per core.
tarvo_jobs() {
  local jobs="${1:-${TARVO_JOBS:-$(nproc)}}"
  if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): the number of jobs must be a whole number of at least 1, not \"$jobs\"" >&2
    return 1
  fi
  echo "$jobs"
}
