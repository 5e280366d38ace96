# Sourced by the project's scripts: the repository root, the jobs rule and the package installer they share.
# shellcheck shell=bash

# The repository root (this file sits in scripts/).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# veltrum_jobs [CAP]: the parallel jobs for a build or a test run: VELTRUM_JOBS when set, otherwise the cores, at
# most CAP (8 when not given).
veltrum_jobs() {
  local cap=${1:-8} jobs
  if [ -n "${VELTRUM_JOBS:-}" ]; then
    echo "$VELTRUM_JOBS"
    return
  fi
  jobs=$(nproc)
  [ "$jobs" -gt "$cap" ] && jobs=$cap
  echo "$jobs"
}

# apt_install PACKAGE...: installs Debian packages (as root, or through sudo), the package lists refreshed first.
apt_install() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
}

# missing_packages PACKAGE...: prints those of the packages that are not installed, one a line.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
