#!/usr/bin/env bash
# Makes the Debian package build/xinmiao_<version>_<arch>.deb from the build
# tree build/ (configured as scripts/build.sh does; only the three programs
# are built, so after a build this costs the packing alone): the install
# rules of CMakeLists.txt under /usr into a staging folder, the programs
# stripped, the manual pages and the changelog compressed, the dependencies
# on libraries computed from the programs by dpkg-shlibdeps.
# Prints the package's path on standard output (the build's messages go to
# standard error). NO_BUILD=1 packs what is built already.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ ! -f build/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >&2
fi
if [ "${NO_BUILD:-0}" != 1 ]; then
  cmake --build build --target xinmiao xinmiao-cli xinmiao-cli-full >&2
fi

# The version of the program file (what the version check and
# `xinmiao-cli --version` give).
version=$(sed -n 's/^XM_PROGRAM_VERSION:[A-Z]*=//p' build/CMakeCache.txt)
[ -n "$version" ] || { echo "package.sh: no XM_PROGRAM_VERSION in build/CMakeCache.txt" >&2; exit 1; }
changelogVersion=$(sed -n '1s/^xinmiao (\([^)]*\)).*/\1/p' packaging/changelog)
if [ "$changelogVersion" != "$version" ]; then
  echo "package.sh: the program is version $version, packaging/changelog's latest entry $changelogVersion: add an entry" >&2
  exit 1
fi
releaseVersion=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' packaging/*.metainfo.xml | head -n 1)
if [ "$releaseVersion" != "$version" ]; then
  echo "package.sh: the program is version $version, the AppStream file's latest release $releaseVersion: add a release" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="build/xinmiao_${version}_${arch}.deb"

# dpkg-shlibdeps wants the files where a Debian source tree keeps them:
# debian/<package>/ beside debian/control.
work=build/package
root=$work/debian/xinmiao
rm -rf "$work"
mkdir -p "$root/DEBIAN"
DESTDIR="$top/$root" cmake --install build --prefix /usr >/dev/null
DESTDIR="$top/$root" cmake --install build --prefix /usr --component deb >/dev/null

# Programs without symbols or notes (as dh_strip leaves them).
for f in "$root/usr/bin/xinmiao" "$root/usr/bin/xinmiao-cli" "$root/usr/lib/xinmiao/xinmiao-cli-full"; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
done

# Manual pages: the version in their heading is the package's; Chinese has
# no spaces to break a line at, so a break is allowed between two Chinese
# characters (not before a closing mark); then compressed, as is the
# changelog.
for f in "$root"/usr/share/man/man1/*.1; do
  sed -i "/^\.TH /s/\"xinmiao [^\"]*\"/\"xinmiao $version\"/" "$f"
  perl -Mutf8 -CSD -i -pe 'if (!/^\.(TH|\\")/ && !$name) {
      s/([\x{3400}-\x{9FFF}，。、；：）”])(?=[\x{3400}-\x{9FFF}（“])/$1\\:/g } $name = /^\.SH NAME/;' "$f"
  gzip -9n "$f"
done
gzip -9n "$root/usr/share/doc/xinmiao/changelog"
install -D -m 644 packaging/deb/lintian-overrides "$root/usr/share/lintian/overrides/xinmiao"

find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod go-w {} +

# Control files.
install -m 755 packaging/deb/postinst packaging/deb/postrm "$root/DEBIAN/"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/md5sums"
printf 'Source: xinmiao\n\nPackage: xinmiao\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O debian/xinmiao/usr/bin/xinmiao debian/xinmiao/usr/bin/xinmiao-cli \
  debian/xinmiao/usr/lib/xinmiao/xinmiao-cli-full | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "package.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
# Besides the libraries: the Chinese fonts (every window and paper), adduser
# (postinst makes the group xinmiao); Qt's own dialogs in Chinese, the
# GStreamer parts QtMultimedia plays the spoken amounts with (playbin,
# wavparse, the sound output) and xdg-open (files and addresses opened with
# their program) are recommended; a PostgreSQL server only for several seats.
cat >"$root/DEBIAN/control" <<EOF
Package: xinmiao
Version: $version
Architecture: $arch
Maintainer: 欣苗幼儿园收费管理软件 <support@example.com>
Installed-Size: $size
Depends: $shlibs, adduser, fonts-noto-cjk
Recommends: qt6-translations-l10n, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils
Suggests: postgresql
Section: misc
Priority: optional
Homepage: https://www.example.com/
Description: kindergarten fee office (欣苗幼儿园收费管理)
 The office program of a kindergarten: children, grades and classes, fee
 items, monthly attendance and fee computation, payments with printed
 receipts (roll or sheet printers, cash drawer, spoken amounts), arrears,
 statistics, fee notices and yearly statements, deposits, goods and
 vehicles. The user interface is in Chinese.
 .
 The data are kept in an encrypted SQLCipher file in each user's
 ~/.local/share/xinmiao, or in /var/lib/xinmiao for an office that shares
 them (group xinmiao); several seats may share one PostgreSQL database.
 The command-line program xinmiao-cli computes fees, records payments,
 prints receipts and backs up without a window.
EOF

mkdir -p "$(dirname "$deb")"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
