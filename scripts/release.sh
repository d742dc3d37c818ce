#!/usr/bin/env bash
# Makes a release in dist/: a clean build of the 64-bit and the 32-bit
# program, their zips (zodado-<version>-win64.zip and -win32.zip, holding the
# files the package target packs: zodado.exe, README.md and LICENSE),
# SHA256SUMS for both, and, when the addresses are given, the winget
# manifests (dist/winget/manifests/...) and the Scoop manifest
# (dist/scoop/zodado.json).
#
# Environment:
#   ZODADO_RELEASE_URL   https address of the folder that will hold the zips
#   ZODADO_HOMEPAGE      https address of the program's page
#                        (both, for the manifests, or neither: the zips and
#                        SHA256SUMS only)
#   ZODADO_SIGN_PKCS12, ZODADO_SIGN_PASSWORD_FILE
#                        a .pfx/.p12 file holding the code-signing
#                        certificate, its key and the chain up to its root,
#                        and the file holding its password: each zodado.exe
#                        is Authenticode-signed (SHA-256) before it goes into
#                        its zip, and must then verify against that chain
#   ZODADO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server (optional)
#   ZODADO_SIGN_TIMEOUT  seconds that signing one exe may take, time stamp
#                        included (default 30)
#   SOURCE_DATE_EPOCH    the date of the zips' entries (default: the commit's)
#
# Everything that can be checked is checked before anything is written: the
# variables, that dist is a folder (or not there) that this user can empty,
# and the certificate (code signing among its uses, inside its dates, a chain
# to a root it holds). dist/ is then made whole in a folder beside it and
# takes its place by renames: a run that fails leaves an earlier dist/ as it
# was, and no new one. dist/ and its folders are 0755, its files 0644. The
# zips are the same to the byte whoever makes them, whatever their time zone,
# user, group or umask; unsigned, on every run of the same commit.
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
if [ -z "$release_url" ] && [ -n "$homepage" ]; then
  fail "ZODADO_HOMEPAGE is set but ZODADO_RELEASE_URL is not: the manifests need both (or leave out both)"
elif [ -n "$release_url" ] && [ -z "$homepage" ]; then
  fail "ZODADO_RELEASE_URL is set but ZODADO_HOMEPAGE is not: the manifests need both (or leave out both)"
fi
timestamp_url=${ZODADO_SIGN_TIMESTAMP_URL:-}
[ -z "$timestamp_url" ] || check_address ZODADO_SIGN_TIMESTAMP_URL http https
release_url=${release_url%/}
sign_timeout=${ZODADO_SIGN_TIMEOUT:-30}
[[ $sign_timeout =~ ^[1-9][0-9]{0,3}$ ]] || fail "ZODADO_SIGN_TIMEOUT must be a number of seconds, 1 to 9999 (it is \"$sign_timeout\")"

# Signing: both files or neither, each a readable file.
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

# dist: a folder or nothing (a file or a link there is the user's, and stays),
# beside which this user may make folders, and whose every folder this user may
# empty, so that the earlier release can go once the new one is in its place.
parent=$(dirname "$dist") name=$(basename "$dist")
if [ -L "$dist" ] || { [ -e "$dist" ] && [ ! -d "$dist" ]; }; then
  fail "$dist is there and is not a folder: it is left as it is (move it away, or name another folder with --dist)"
fi
if [ -d "$parent" ] && { [ ! -w "$parent" ] || [ ! -x "$parent" ]; }; then
  fail "$parent is not a folder this user may write in: the release cannot go there"
fi
if [ -d "$dist" ]; then
  stuck=$(find "$dist" -type d \( ! -readable -o ! -writable -o ! -executable \) -print -quit 2>/dev/null) || stuck=$dist
  [ -z "$stuck" ] ||
    fail "the earlier release in $dist cannot be replaced: this user may not empty the folder $stuck (it is left as it is)"
fi

"$root/scripts/install-deps.sh" release

# The temporary files: the certificates taken out of the PKCS#12 file, the
# exes being signed, and the new dist/ beside the old one (made last). An
# interrupted run removes them too, and puts back an earlier dist/ that was
# already moved aside.
work= new= old=
cleanup() {
  if [ -n "$old" ] && [ ! -e "$dist" ] && ! mv -T "$old" "$dist"; then
    echo "release.sh: the earlier release is in $old" >&2
    old=
  fi
  rm -rf "$work" "$new" ${old:+"$old"}
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
work=$(mktemp -d)

# The certificate, before anything is built: the password opens it (OpenSSL
# reads both from their files; a file packed the old way, RC2, needs its
# legacy provider), it holds a certificate for its key, that certificate is
# for code signing and inside its dates now, and the certificates it holds make
# its chain up to a root: the chain the signed exes are verified against.
if [ -n "$signing" ]; then
  legacy=()
  if ! said=$(openssl pkcs12 -in "$pkcs12" -passin "file:$password_file" -noout 2>&1); then
    if openssl pkcs12 -legacy -in "$pkcs12" -passin "file:$password_file" -noout >/dev/null 2>&1; then
      legacy=(-legacy)
    elif grep -qi 'mac verify' <<<"$said"; then
      fail "the password in ZODADO_SIGN_PASSWORD_FILE ($password_file) does not open the certificate ZODADO_SIGN_PKCS12 ($pkcs12)"
    else
      fail "the certificate ZODADO_SIGN_PKCS12 ($pkcs12) cannot be read as a PKCS#12 file: $(head -n 1 <<<"$said")"
    fi
  fi
  signer=$work/signer.pem chain=$work/chain.pem
  openssl pkcs12 "${legacy[@]}" -in "$pkcs12" -passin "file:$password_file" -nokeys -clcerts -out "$signer" 2>/dev/null &&
    openssl pkcs12 "${legacy[@]}" -in "$pkcs12" -passin "file:$password_file" -nokeys -out "$chain" 2>/dev/null &&
    grep -q 'BEGIN CERTIFICATE' "$signer" ||
    fail "the certificate ZODADO_SIGN_PKCS12 ($pkcs12) holds no certificate for its key"
  what="the certificate in ZODADO_SIGN_PKCS12 ($pkcs12), $(openssl x509 -in "$signer" -noout -subject -nameopt RFC2253 | sed "s/^subject= *//"),"
  uses=$(openssl x509 -in "$signer" -noout -ext extendedKeyUsage 2>/dev/null | sed -n '2,$s/^ *//p')
  [ -n "$uses" ] || fail "$what is not for code signing: it names no extended key usage (Code Signing is needed)"
  grep -qx 'Code Signing' <<<"${uses//, /$'\n'}" ||
    fail "$what is not for code signing: its extended key usage is $uses (Code Signing is needed)"
  not_before=$(openssl x509 -in "$signer" -noout -startdate) not_before=${not_before#*=}
  not_after=$(openssl x509 -in "$signer" -noout -enddate) not_after=${not_after#*=}
  now=$(date +%s)
  [ "$(date -d "$not_before" +%s)" -le "$now" ] || fail "$what is not valid yet: its validity starts $not_before"
  [ "$(date -d "$not_after" +%s)" -gt "$now" ] || fail "$what has expired: its validity ended $not_after"
  if ! said=$(openssl verify -CAfile "$chain" "$signer" 2>&1); then
    fail "$what is not verified by the chain in ZODADO_SIGN_PKCS12, which must hold every certificate up to the root:" \
         "$(sed -n 's/^error [0-9]* at [0-9]* depth lookup: //p' <<<"$said" | head -n 1)"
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

# The date of every entry in the zips, in UTC: the commit's, whoever owns the
# clone (git refuses a clone of another user's without safe.directory).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -c safe.directory="$root" -C "$root" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(stat -c %Y "$root/CMakeLists.txt")
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH must be seconds since 1970 (it is \"$SOURCE_DATE_EPOCH\")"

# Each exe, signed and verified in the temporary folder; the zips go into
# the folder beside dist/ that takes its place at the end.
sign() {  # ARCH IN OUT
  local said rc=0
  said=$(timeout --foreground "$sign_timeout" osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n Zodado \
           ${homepage:+-i "$homepage"} ${timestamp_url:+-ts "$timestamp_url"} -in "$2" -out "$3" 2>&1) || rc=$?
  if [ "$rc" = 124 ]; then
    [ -z "$timestamp_url" ] ||
      fail "the time-stamp server ZODADO_SIGN_TIMESTAMP_URL ($timestamp_url) did not answer within $sign_timeout s (ZODADO_SIGN_TIMEOUT)"
    fail "osslsigncode did not sign the $1 ${2##*/} within $sign_timeout s (ZODADO_SIGN_TIMEOUT)"
  fi
  [ "$rc" = 0 ] && [ -f "$3" ] || { echo "$said" >&2; fail "osslsigncode could not sign the $1 ${2##*/} (see above)"; }
  if ! said=$(osslsigncode verify -CAfile "$chain" -in "$3" 2>&1) || ! grep -q '^Signature verification: ok' <<<"$said"; then
    echo "$said" >&2
    fail "the signed $1 ${2##*/} does not pass osslsigncode verify against the chain in ZODADO_SIGN_PKCS12 (see above)"
  fi
}
mkdir -p "$parent"
new=$(mktemp -d "$parent/.$name.new.XXXXXX")
zips=() sizes=()
for i in 0 1; do
  arch=${presets[$i]} build=${builds[$i]}
  zip=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake").zip
  [ "$zip" = "zodado-$version-$arch.zip" ] || fail "$build makes $zip, not zodado-$version-$arch.zip (is it a $arch build of version $version?)"
  mkdir "$work/$arch"
  # Both programs: the windowed zodado.exe and the console zodado.com.
  for program in zodado.exe zodado.com; do
    if [ -n "$signing" ]; then
      sign "$arch" "$build/$program" "$work/$arch/$program"
    else
      cp "$build/$program" "$work/$arch/$program"
    fi
    chmod 0755 "$work/$arch/$program"
  done
  # The files and their order as CMakeLists.txt installs them for CPack.
  python3 "$root/scripts/release-zip.py" "$new/$zip" "$SOURCE_DATE_EPOCH" "$work/$arch/zodado.exe" \
    "$work/$arch/zodado.com" "$root/README.md" "$root/LICENSE"
  zips+=("$zip") sizes+=("zodado.exe $(stat -c %s "$work/$arch/zodado.exe") bytes, zodado.com $(stat -c %s "$work/$arch/zodado.com") bytes")
done
(cd "$new" && sha256sum "${zips[@]}" >SHA256SUMS)
if [ -n "$release_url" ]; then
  python3 "$root/scripts/release-manifests.py" "$new" "$version" "$description" "$release_url" "$homepage" "${zips[@]}"
else
  echo "No winget or Scoop manifest: they need both ZODADO_RELEASE_URL and ZODADO_HOMEPAGE."
fi
find "$new" -type d -exec chmod 0755 {} + && find "$new" -type f -exec chmod 0644 {} +

# dist/ is replaced whole by two renames in its folder: the old one onto an
# empty folder beside it, the new one onto its name; the old one then goes.
if [ -d "$dist" ]; then
  old=$(mktemp -d "$parent/.$name.old.XXXXXX")
  mv -T "$dist" "$old"
fi
mv -T "$new" "$dist"
new=
if [ -n "$old" ]; then
  rm -rf "$old" || fail "the release is in $dist, but the earlier one could not all be removed from $old"
  old=
fi
echo "Release $version${signing:+, signed,} in $dist:"
for i in 0 1; do
  echo "  ${zips[$i]} (${sizes[$i]}${signing:+, signed})"
done
(cd "$dist" && find . -type f ! -name '*.zip' | sort | sed 's|^\./|  |')
echo "SHA256SUMS:"
sed 's/^/  /' "$dist/SHA256SUMS"
