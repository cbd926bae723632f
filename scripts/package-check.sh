#!/usr/bin/env bash
# Makes the Debian package (scripts/package.sh, reusing the build) and checks
# it: lintian finds no error, the desktop entry and the AppStream file are
# valid, and the programs unpacked into a scratch root made read-only start
# from there for a user with a new home: `xinmiao-cli --version`, `init`, a
# command that reads the pinyin table, one handed to xinmiao-cli-full, and
# a first start of the window program up to its login window
# (XM_EXIT_AT_LOGIN=1). They must write nothing under their prefix (it is
# listed before and after) and keep the data in ~/.local/share/xinmiao.
# Run as root, the programs run as the user nobody, for whom the read-only
# root really is read-only.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package-check: $*" >&2
  exit 1
}

deb=$(bash scripts/package.sh | tail -n 1) || fail "scripts/package.sh fails"
[ -f "$deb" ] || fail "scripts/package.sh made no package"
echo "package-check: $deb"

lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian finds errors in $deb"

scratch=$(mktemp -d)
cleanup() {
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# A hint is no fault (Office and Education are both main categories).
desktop=$(desktop-file-validate "$root/usr/share/applications/xinmiao.desktop") || true
if grep -v ': hint: ' <<<"$desktop" | grep -q .; then
  echo "$desktop" >&2
  fail "the desktop entry is not valid"
fi
appstreamcli validate --no-net --no-color "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "the AppStream file is not valid: appstreamcli validate --no-net $root/usr/share/metainfo/*.metainfo.xml"

# What the package holds, and what it must not.
for f in usr/bin/xinmiao usr/bin/xinmiao-cli usr/lib/xinmiao/xinmiao-cli-full; do
  [ -x "$root/$f" ] || fail "the package lacks /$f"
done
for d in prt image sounds config; do
  [ -d "$root/usr/share/xinmiao/$d" ] || fail "the package lacks /usr/share/xinmiao/$d/"
done
if [ -f docs/manual/index.md ]; then
  [ -f "$root/usr/share/xinmiao/manual/index.md" ] || fail "the package lacks the manual (/usr/share/xinmiao/manual/)"
fi
[ "$(cat "$root/usr/share/xinmiao/packaged")" = deb ] || fail "/usr/share/xinmiao/packaged does not say deb"
if dpkg-deb -c "$deb" | grep -E 'xinmiao-sign|tests_|bench_|/data/|Config\.ini'; then
  fail "the package holds files that are no part of an installation (above)"
fi

# The installed programs, started from the read-only root by a user with a
# new home and nothing else in the environment.
home=$scratch/home
mkdir "$home"
runas=()
if [ "$(id -u)" = 0 ]; then
  chown 65534:65534 "$home"
  runas=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run() {
  (cd "$home" && "${runas[@]}" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@")
}
listing() { (cd "$root" && find . -printf '%y %m %U:%G %s %T@ %p\n' | LC_ALL=C sort); }
chmod -R a-w "$root"
listing >"$scratch/before"

version=$(dpkg-deb -f "$deb" Version)
out=$(run "$root/usr/bin/xinmiao-cli" --version) || fail "xinmiao-cli --version fails"
[[ "$out" == *"$version"* ]] || fail "xinmiao-cli --version says \"$out\", the package is version $version"
run "$root/usr/bin/xinmiao-cli" init || fail "xinmiao-cli init fails"
# The pinyin table comes from /usr/share/xinmiao; a receipt's usage error from
# the helper in /usr/lib/xinmiao (exit 2; 1 when xinmiao-cli cannot start it).
out=$(run "$root/usr/bin/xinmiao-cli" pinyin 张三丰) || fail "xinmiao-cli pinyin fails: no pinyin table?"
[ "$out" = zsf ] || fail "xinmiao-cli pinyin 张三丰 says \"$out\", not zsf"
rc=0
run "$root/usr/bin/xinmiao-cli" receipt 1 2>/dev/null || rc=$?
[ "$rc" = 2 ] || fail "xinmiao-cli receipt 1 ends with $rc, not 2 (the usage error of xinmiao-cli-full)"
rc=0
run env XM_EXIT_AT_LOGIN=1 timeout 120 "$root/usr/bin/xinmiao" || rc=$?
[ "$rc" = 0 ] || fail "the window program did not reach its login window (exit $rc)"

listing >"$scratch/after"
diff -u "$scratch/before" "$scratch/after" >&2 || fail "the programs changed files under their prefix (above)"
[ -f "$home/.local/share/xinmiao/data/yey.db" ] || fail "no database in \$HOME/.local/share/xinmiao/data/"
[ -f "$home/.local/share/xinmiao/config/Config.ini" ] || fail "no settings file in \$HOME/.local/share/xinmiao/config/"
echo "package-check: the package is fine"
