# Shared environment of the build scripts: sourced, not run.
VELORIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELORIN_ROOT
# Let a fresh clone in another folder (as CI makes) reuse the compiler cache.
export CCACHE_BASEDIR="$VELORIN_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velorin-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
VELORIN_JOBS="${VELORIN_JOBS:-$(nproc)}"

velorin_configure() { # <build dir> <cmake args...>
  local dir="$1"; shift
  cmake -S "$VELORIN_ROOT" -B "$VELORIN_ROOT/$dir" -G Ninja "$@"
}
