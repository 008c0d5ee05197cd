# Sourced by the scripts: installs missing Debian packages when run as root,
# otherwise names them and stops.
zk_need_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# groff-base renders zkpack's manual page in its test; dpkg-dev gives dpkg-shlibdeps, which
# fills in the dependencies of the Debian packages (scripts/package.sh); fuse3 and libfuse3-dev:
# zkpack mount and its test; libssl-dev: libcrypto's SHA-256 for the publish manifest of paks;
# libcurl4-openssl-dev: the transfers of zkpack paks fetch, which its tests make from nginx on a
# loopback port (openssl makes their HTTPS certificate).
ZK_BASE_PACKAGES=(cmake ninja-build g++ zlib1g-dev libdeflate-dev libgtest-dev libgmock-dev python3
                  pkg-config groff-base dpkg-dev fuse3 libfuse3-dev libssl-dev libcurl4-openssl-dev
                  nginx openssl)
# lintian: the package check of scripts/test.sh (tests/release/check_deb.sh).
ZK_PACKAGE_CHECK_PACKAGES=(lintian)
# The one clang version that the sanitizer and fuzzing builds use.
ZK_CLANG_VERSION=14
ZK_CLANG_PACKAGES=(clang-$ZK_CLANG_VERSION libclang-rt-$ZK_CLANG_VERSION-dev)

# The cross build for 32-bit Windows and Wine to run its tests (googletest brings the
# GoogleTest sources that the cross build compiles; llvm the demangler for the export check;
# clang and lld build the test host that uses the MSVC ABI; binutils' windres compiles the
# version resources).
ZK_WINDOWS_PACKAGES=(cmake ninja-build python3 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
                     libz-mingw-w64-dev googletest wine wine32:i386 llvm clang lld)

# Enables a foreign architecture of dpkg (as root), or says how to.
zk_need_architecture() {
    [ "$(dpkg --print-architecture)" = "$1" ] && return 0
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Adding the dpkg architecture $1"
        dpkg --add-architecture "$1"
    else
        echo "Enable the architecture with: sudo dpkg --add-architecture $1" >&2
        exit 1
    fi
}
