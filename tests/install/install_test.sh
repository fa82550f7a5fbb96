#!/usr/bin/env bash
# Installs the build into a temporary prefix, writes the demo tree with the
# installed generator, starts the installed program on it with the
# installation path set to the prefix (the smoke test), and builds and runs
# a host project that finds the installed package.
# Usage: install_test.sh <build dir> <bin dir> <lib dir> <smoke_test.sh>
#        <screen_png> <screenshot.png> <host source> [<host cmake options>...]
set -euo pipefail
build=$1 bindir=$2 libdir=$3 smoke=$4 screen_png=$5 screenshot=$6 host=$7
shift 7
cmake=${CMAKE_COMMAND:-cmake}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}

for path in "$bindir/vistaro" "$bindir/vistaro_demo_tree" "$bindir/doc/vistaro_guide.pdf" \
            "$libdir/liblattix.so.0" "$libdir/libqxapi.so.0" \
            include/lattix/image.h include/qxapi/qxapi.h include/qxapi/IImageManager.h \
            "$libdir/cmake/quorvex/quorvexConfig.cmake"; do
  [ -e "$prefix/$path" ] || { echo "install test: $path not installed" >&2; exit 1; }
done
[ -d "$prefix/$bindir/scanners" ] || { echo "install test: $bindir/scanners not installed" >&2; exit 1; }
if find "$prefix/include" -name '*.h' -print0 | xargs -0 -r grep -l '#include "' ; then
  echo "install test: a public header includes a private one" >&2
  exit 1
fi

# The installed program finds the installed library through its RUNPATH;
# the sanitizer's dlopen interceptor does not, so it is given the folder.
if [ -n "${QUORVEX_SANITIZED:-}" ]; then
  export LD_LIBRARY_PATH=$prefix/$libdir
fi
"$prefix/$bindir/vistaro_demo_tree" "$work/demo" >/dev/null
# The program loads the library from the installation path it is given.
printf 'InstallPath=%s\n' "$prefix" >"$work/qxapi.conf"
QUORVEX_MACHINE_SETTINGS=$work/qxapi.conf \
  "$smoke" "$prefix/$bindir/vistaro" "$work/demo" "$screen_png" "$screenshot" "$work/protocol.log"
if grep -q "corrupt installation?" "$work/protocol.log" ||
   ! grep -q "using existing QxApi installation" "$work/protocol.log"; then
  echo "install test: the program did not load the library from the installation path:" >&2
  cat "$work/protocol.log" >&2
  exit 1
fi

"$cmake" -S "$host" -B "$work/host" "-DCMAKE_PREFIX_PATH=$prefix" "$@" >"$work/host.log" &&
  "$cmake" --build "$work/host" >>"$work/host.log" || {
  cat "$work/host.log" >&2
  exit 1
}
"$work/host/quorvex_host"
echo "install test: passed"
