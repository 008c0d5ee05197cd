#!/usr/bin/env bash
# A host program built against the installed prefix, once through find_package(ZkPackage)
# and once through pkg-config, reads a member of a package that zkpack made.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
(cd src && "$ZKPACK" create ../game/assets data >/dev/null)

cmake -S "$HERE/consumer" -B build -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >cmake.log 2>&1 ||
    { cat cmake.log >&2; fail "configuring against the installed package failed"; }
cmake --build build >>cmake.log 2>&1 || { cat cmake.log >&2; fail "building the host failed"; }
build/zkconsumer game assets data/map/big.bin >big.bin || fail "the host could not read the member"
cmp big.bin src/data/map/big.bin || fail "the host read other bytes"

pcdir=$(dirname "$(find "$PREFIX" -name zkpackage.pc)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zkpackage)
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir zkpackage)
# shellcheck disable=SC2086
g++ -std=c++17 "$HERE/consumer/main.cpp" $flags -Wl,-rpath,"$libdir" -o pc-host ||
    fail "building through pkg-config failed"
./pc-host game assets data/ui/a.ini >a.ini || fail "the pkg-config host could not read the member"
cmp a.ini src/data/ui/a.ini || fail "the pkg-config host read other bytes"
