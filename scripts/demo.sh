#!/usr/bin/env bash
# Builds the library and its demo programs, then runs them on a sample asset tree.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}"

build=build/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for step in package fileapi pak; do
    demo="$PWD/$build/bin/zkdemo-$step"
    if [ -x "$demo" ]; then
        echo "== $step"
        (cd "$work" && "$demo")
    fi
done

# The zkpack tool on a sample asset tree: build a package, look into it, change it,
# compact it, take it apart again; the same for a data pack; resolve names as a client;
# make a game's paks and read them as a client.
zkpack="$PWD/$build/bin/zkpack"
if [ -x "$zkpack" ]; then
    echo "== zkpack"
    zk() {
        echo "\$ zkpack $*"
        "$zkpack" "$@"
    }
    (
        cd "$work"
        mkdir -p assets/data/map assets/data/ui assets/data/sound
        head -c 3000000 /dev/urandom >assets/data/map/world.bin  # two blocks
        for i in 1 2 3; do seq 1 $((i * 2000)) >"assets/data/ui/panel$i.txt"; done
        printf 'volume=7\n' >assets/data/sound/mixer.ini
        cd assets
        zk create ../out/game data
        cd ..
        zk ls out/game --long
        zk verify out/game
        zk rm out/game data/ui/panel2.txt
        zk stat out/game
        zk compact out/game
        zk stat out/game
        zk verify out/game
        zk extract out/game -C copy
        diff -r --exclude=panel2.txt assets/data copy/data
        cd assets
        zk dpack create ../out/a01.pak data/ui
        cd ..
        zk dpack ls out/a01.pak --long
        zk dpack verify out/a01.pak
        zk dpack extract out/a01.pak data/ui/panel1.txt -C dcopy
        mkdir -p loose/data/sound
        printf 'volume=3\n' >loose/data/sound/mixer.ini
        zk resolve --dir1 out --dir2 loose --open game data/sound/mixer.ini data/map/world.bin
        # A game's paks from a layout file, checked as published, then seen by a client.
        printf 'category 1\npak ui.pak\ndata/ui\npak map.pak\ndata/map\n' >assets/layout.txt
        zk paks build game assets/layout.txt -j 2
        zk paks verify game
        printf 'ui.pak[1]\nmap.pak[1]\n' >game/pak/localdownloadlist.dat
        zk paks ls game
        zk resolve --game game data/ui/panel1.txt
    )
fi
