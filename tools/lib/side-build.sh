# Sourced by tools/compare-engine.sh and tools/compare-bench.sh: Release
# builds of an earlier commit beside the working tree, and of the working
# tree itself.
#
# An earlier commit is exported once (git archive) into
# build/compare/<commit>/src and built in build/compare/<commit>/build; both
# stay, so later runs against the same commit only build what is missing.
# ccache, when installed, serves every build; paths inside a commit's folder
# are hashed relative to it, so the builds of different commits share their
# cache entries for the files they have in common.

# side_build_jobs: the -j value (the caller's side_jobs, else the core count).
side_build_jobs() {
    echo "${side_jobs:-$(nproc)}"
}

# side_cmake_configure SRC BUILD: a Release configuration, with ccache as the
# compiler launcher when it is installed.
side_cmake_configure() {
    local src=$1 build=$2 launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null </dev/null
}

# resolve_commit REV: the full hash of REV, or an error line and status 2.
resolve_commit() {
    local sha
    if ! sha=$(git rev-parse --verify --quiet "$1^{commit}"); then
        echo "error: '$1' names no commit" >&2
        return 2
    fi
    echo "$sha"
}

# commit_folder SHA: build/compare/<first 12 digits>.
commit_folder() {
    echo "build/compare/${1:0:12}"
}

# commit_has SHA PATH: whether the commit's tree holds PATH.
commit_has() {
    git cat-file -e "$1:$2" 2>/dev/null
}

# build_commit SHA TARGET...: exports and builds the targets of an earlier
# commit; the log of the build goes to <folder>/build.log.
build_commit() {
    local sha=$1
    shift
    local root
    root=$(commit_folder "$sha")
    local src=$root/src build=$root/build
    if [ ! -f "$src/.exported" ]; then
        rm -rf "$src"
        mkdir -p "$src"
        git archive --format=tar "$sha" | tar -x -C "$src"
        touch "$src/.exported"
    fi
    mkdir -p "$build"
    local abs_root
    abs_root=$(cd "$root" && pwd)
    if ! (export CCACHE_BASEDIR="$abs_root"
          side_cmake_configure "$src" "$build" &&
          cmake --build "$build" -j "$(side_build_jobs)" --target "$@") >"$root/build.log" 2>&1 </dev/null; then
        tail -n 40 "$root/build.log" >&2
        echo "error: building ${sha:0:12} failed; full log in $root/build.log" >&2
        return 1
    fi
}

# build_tree BUILD TARGET...: builds the working tree's targets in BUILD
# (configured as Release first when it is not configured yet).
build_tree() {
    local build=$1
    shift
    mkdir -p "$build"
    if ! { { [ -f "$build/CMakeCache.txt" ] || side_cmake_configure . "$build"; } &&
           cmake --build "$build" -j "$(side_build_jobs)" --target "$@"; } >"$build/side-build.log" 2>&1 </dev/null; then
        tail -n 40 "$build/side-build.log" >&2
        echo "error: building the working tree failed; full log in $build/side-build.log" >&2
        return 1
    fi
}
