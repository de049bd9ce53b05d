# Sourced by the tools/run-*.sh scripts.
# ensure_packages PKG...: installs the Debian packages that are missing, with
# one `apt-get update` before the first install. Never reads standard input;
# uses sudo when not root. Does nothing when every package is present.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: missing packages (${missing[*]}) and no sudo to install them" >&2
            return 1
        fi
        sudo=(sudo -n)
    fi
    echo "Installing: ${missing[*]}"
    if [ -z "${PELLORAN_APT_UPDATED:-}" ]; then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
        PELLORAN_APT_UPDATED=1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
}

# Packages every build of this project needs.
ABDEC_BUILD_PACKAGES=(
    cmake g++ make pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    juce-modules-source lv2-dev lilv-utils
    python3                      # the build's step that mends the LV2 description
    python3-numpy python3-scipy  # the check of the committed IIR reference tables
    libeigen3-dev                # reference eigenvalues in the polynomial-root tests
    clang libclang-rt-14-dev     # the fuzzing build: libFuzzer and clang's sanitizer runtimes
    xvfb                         # the display tests start an X server of their own (tools/with-xvfb.sh)
    xauth                        # only recommended by xvfb; xvfb-run needs it for a GUI test run by hand
    libgl1-mesa-dri              # swrast_dri.so, the llvmpipe driver the GUI tests load by path
    imagemagick                  # import, for the GUI tests' composite screenshots
    x11-utils                    # xdpyinfo: whether run-main.sh has a display to open the Standalone on
    xdotool                      # the GUI tests' real key and mouse events; finding the Standalone's window
    fonts-roboto-unhinted        # the editor's embedded Roboto faces (Apache-2.0)
    libfreetype-dev              # the editor's typefaces (also a dependency of juce-modules-source)
)
