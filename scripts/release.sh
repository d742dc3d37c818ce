#!/usr/bin/env bash
# Makes a release in dist/: a clean build of the 64-bit and the 32-bit
# program, their zips (zodado-<version>-win64.zip and -win32.zip, made by
# CPack as the package target makes them), SHA256SUMS for both, and, when the
# addresses are given, the winget manifests (dist/winget/manifests/...) and
# the Scoop manifest (dist/scoop/zodado.json).
#
# Environment:
#   ZODADO_RELEASE_URL   https address of the folder that will hold the zips
#   ZODADO_HOMEPAGE      https address of the program's page
#   (without both: the zips and SHA256SUMS only, and no manifest)
#   ZODADO_SIGN_PKCS12, ZODADO_SIGN_PASSWORD_FILE
#                        a .pfx/.p12 certificate and the file holding its
#                        password: each zodado.exe is Authenticode-signed
#                        (SHA-256) before it goes into its zip
#   ZODADO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server (optional)
#   SOURCE_DATE_EPOCH    the date of the zips' entries (default: the commit's)
#
# dist/ is made whole in a folder beside it and takes its place at the end: a
# run that fails leaves an earlier dist/ as it was, and no new one.
# Without a certificate the zips are the same to the byte on every run of the
# same sources.
#
# Options (for the test suite): --builds WIN64_DIR WIN32_DIR packs these
# build directories (configured and built first when needed, not cleaned)
# instead of a clean build; --dist DIR writes DIR instead of dist/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$root/dist
builds=()
while [ $# -gt 0 ]; do
  case $1 in
    --builds) [ $# -ge 3 ] || { echo "release.sh: --builds takes two build directories (win64, win32)" >&2; exit 2; }
              builds=("$2" "$3"); shift 3 ;;
    --dist) [ $# -ge 2 ] || { echo "release.sh: --dist takes a directory" >&2; exit 2; }
            dist=$2; shift 2 ;;
    *) echo "usage: scripts/release.sh [--builds WIN64_DIR WIN32_DIR] [--dist DIR]" >&2; exit 2 ;;
  esac
done
fail() { echo "release.sh: $*" >&2; exit 1; }

# Addresses go into the manifests and the signature as they are: an https
# address (a time-stamping server may be http), of the characters an address
# holds unescaped, without a query, a fragment, a quote, a ";" or a "$".
address='^[a-z]+://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~!&()*+,=:@%/-]*)?$'
check_address() {  # NAME SCHEMES...
  local name=$1 value=${!1-} scheme ok=
  shift
  for scheme in "$@"; do [ "${value#"$scheme"://}" != "$value" ] && ok=1; done
  [ -n "$ok" ] || fail "$name must be an address starting with $1:// (it is \"$value\")"
  [[ $value =~ $address ]] || fail "$name holds characters an address for the manifests may not hold: \"$value\""
}
release_url=${ZODADO_RELEASE_URL:-}
homepage=${ZODADO_HOMEPAGE:-}
[ -z "$release_url" ] || check_address ZODADO_RELEASE_URL https
[ -z "$homepage" ] || check_address ZODADO_HOMEPAGE https
[ -z "${ZODADO_SIGN_TIMESTAMP_URL:-}" ] || check_address ZODADO_SIGN_TIMESTAMP_URL http https
release_url=${release_url%/}

# Signing: both files or neither, each a readable file, and the password must
# open the certificate (OpenSSL reads both from their files; a certificate
# packed the old way, RC2, needs its legacy provider).
pkcs12=${ZODADO_SIGN_PKCS12:-}
password_file=${ZODADO_SIGN_PASSWORD_FILE:-}
signing=
if [ -n "$pkcs12" ] || [ -n "$password_file" ]; then
  [ -n "$pkcs12" ] || fail "ZODADO_SIGN_PASSWORD_FILE is set but ZODADO_SIGN_PKCS12 is not: signing needs both"
  [ -n "$password_file" ] || fail "ZODADO_SIGN_PKCS12 is set but ZODADO_SIGN_PASSWORD_FILE is not: signing needs both"
  [ -e "$pkcs12" ] || fail "the certificate ZODADO_SIGN_PKCS12 ($pkcs12) does not exist"
  [ -f "$pkcs12" ] && [ -r "$pkcs12" ] || fail "the certificate ZODADO_SIGN_PKCS12 ($pkcs12) is not a readable file"
  [ -e "$password_file" ] || fail "the password file ZODADO_SIGN_PASSWORD_FILE ($password_file) does not exist"
  [ -f "$password_file" ] && [ -r "$password_file" ] ||
    fail "the password file ZODADO_SIGN_PASSWORD_FILE ($password_file) is not a readable file"
  signing=1
fi

"$root/scripts/install-deps.sh" win64

if [ -n "$signing" ]; then
  if ! said=$(openssl pkcs12 -in "$pkcs12" -passin "file:$password_file" -noout 2>&1) &&
     ! openssl pkcs12 -legacy -in "$pkcs12" -passin "file:$password_file" -noout >/dev/null 2>&1; then
    if grep -qi 'mac verify' <<<"$said"; then
      fail "the password in ZODADO_SIGN_PASSWORD_FILE ($password_file) does not open the certificate ZODADO_SIGN_PKCS12 ($pkcs12)"
    fi
    fail "the certificate ZODADO_SIGN_PKCS12 ($pkcs12) cannot be read as a PKCS#12 file: $(head -n 1 <<<"$said")"
  fi
fi

# The builds: clean ones of both architectures, or the ones named.
presets=(win64 win32)
if [ ${#builds[@]} -eq 0 ]; then
  builds=("$root/build/release/win64" "$root/build/release/win32")
  rm -rf "$root/build/release"
fi
for i in 0 1; do
  build=${builds[$i]}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset "${presets[$i]}" -B "$build" -DZODADO_TESTS=OFF >/dev/null)
  fi
  echo "Building the ${presets[$i]} program in $build"
  cmake --build "$build" --target zodado -j "$(nproc)" >/dev/null
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${builds[0]}/CMakeCache.txt")
description=$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:STATIC=//p' "${builds[0]}/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in ${builds[0]}/CMakeCache.txt"

# The date of every entry in the zips: without it CPack takes the files' own
# times, which differ from build to build.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH

# Everything goes into a folder beside dist/ that takes its place at the end.
mkdir -p "$(dirname "$dist")"
new=$(mktemp -d "$(dirname "$dist")/.$(basename "$dist").new.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$new" "$work"' EXIT

zips=()
for i in 0 1; do
  arch=${presets[$i]} zip=zodado-$version-${presets[$i]}.zip
  sign=()
  [ -z "$signing" ] || sign=(-D "CPACK_PRE_BUILD_SCRIPTS=$root/scripts/release-sign.cmake")
  if ! ZODADO_HOMEPAGE=$homepage cpack --config "${builds[$i]}/CPackConfig.cmake" -B "$work/$arch" "${sign[@]}" \
       >"$work/cpack-$arch.log" 2>&1; then
    cat "$work/cpack-$arch.log" >&2
    fail "the $arch zip could not be made${signing:+ (signing zodado.exe failed, see above)}"
  fi
  [ -f "$work/$arch/$zip" ] || fail "${builds[$i]} does not make $zip (is it a $arch build of version $version?)"
  mv "$work/$arch/$zip" "$new/"
  zips+=("$zip")
done
(cd "$new" && sha256sum "${zips[@]}" >SHA256SUMS)

if [ -n "$release_url" ] && [ -n "$homepage" ]; then
  python3 "$root/scripts/release-manifests.py" "$new" "$version" "$description" "$release_url" "$homepage" "${zips[@]}"
else
  echo "No winget or Scoop manifest: they need both ZODADO_RELEASE_URL and ZODADO_HOMEPAGE."
fi

# dist/ is replaced whole: the old one is moved aside, the new one takes its
# name, and the old one goes.
old=
if [ -e "$dist" ]; then
  old=$(mktemp -d "$(dirname "$dist")/.$(basename "$dist").old.XXXXXX")
  mv "$dist" "$old/"
fi
mv "$new" "$dist"
[ -z "$old" ] || rm -rf "$old"
echo "Release $version${signing:+, signed,} in $dist:"
(cd "$dist" && find . -type f | sort | sed 's|^\./|  |')
echo "SHA256SUMS:"
sed 's/^/  /' "$dist/SHA256SUMS"
