#!/usr/bin/env python3
"""scripts/release.sh, checked on the builds the suite already has
(`check_release.py BUILD VERSION WORK`): a release signed with a throw-away
certificate and time-stamped by a local server, and its every signature,
hash, file name, architecture, version and mode; the manifests against what
Microsoft's manifest documentation (doc/manifest/schema/1.28.0 in
microsoft/winget-pkgs) marks required; a release without addresses or
certificate, the same to the byte from another time zone, umask, user and
group; and the bad inputs, each with its message, leaving what was there as
it was."""
import hashlib
import http.server
import json
import os
import re
import shutil
import socket
import stat
import sys
import threading
import time
import zipfile

import yaml

import release_kit
from release_kit import PASSWORD, machine, run

RELEASE_URL = "https://downloads.example.org/zodado/v{version}"
HOMEPAGE = "https://zodado.example.org"
EXE = "zodado.exe"
COMMAND = "zodado.com"  # the console program, which the command `zodado` names
PROGRAMS = (EXE, COMMAND)
WINGET_MACHINE = {"x64": 0x8664, "x86": 0x14C}
SCOOP_MACHINE = {"64bit": 0x8664, "32bit": 0x14C}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message)
    return condition


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def state(path):
    """What is at path, to the byte: None when nothing is, a file's mode and
    bytes, or the mode and bytes of every folder and file under a folder."""
    if not os.path.lexists(path):
        return None
    if not os.path.isdir(path) or os.path.islink(path):
        with open(path, "rb") as file:
            return os.lstat(path).st_mode, file.read()
    entries = {".": os.lstat(path).st_mode}
    for top, folders, names in os.walk(path):
        for name in folders + names:
            full = os.path.join(top, name)
            mode = os.lstat(full).st_mode
            if stat.S_ISDIR(mode):
                entries[os.path.relpath(full, path)] = mode
            else:
                with open(full, "rb") as file:
                    entries[os.path.relpath(full, path)] = mode, file.read()
    return entries


def zip_member(zip_path, name):
    with zipfile.ZipFile(zip_path) as archive:
        return archive.read(name) if name in archive.namelist() else None


# -- the manifests, as Microsoft's documentation describes them --------------
# Required fields and their types, per manifest file (version.md,
# defaultLocale.md, installer.md of schema 1.28.0); ("text", 3, 256) is a
# string of that many characters.
ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
REQUIRED = {
    "version": {"PackageIdentifier": "text", "PackageVersion": "text", "DefaultLocale": "text",
                "ManifestType": "text", "ManifestVersion": "text"},
    "defaultLocale": {"PackageIdentifier": "text", "PackageVersion": "text", "PackageLocale": "text",
                      "Publisher": "text", "PackageName": "text", "License": "text",
                      "ShortDescription": ("text", 3, 256), "ManifestType": "text", "ManifestVersion": "text"},
    "installer": {"PackageIdentifier": "text", "PackageVersion": "text", "Installers": "list",
                  "ManifestType": "text", "ManifestVersion": "text"},
}
# What each installer must have, in its node or inherited from the root.
INSTALLER_REQUIRED = {"Architecture": "text", "InstallerType": "text", "InstallerUrl": "text",
                      "InstallerSha256": "text"}
ARCHIVE_REQUIRED = {"NestedInstallerType": "text", "NestedInstallerFiles": "list"}
# The keys each file may hold (the documents' listings).
DEFAULT_LOCALE_KEYS = set(REQUIRED["defaultLocale"]) | {
    "PublisherUrl", "PublisherSupportUrl", "PrivacyUrl", "Author", "PackageUrl", "LicenseUrl", "Copyright",
    "CopyrightUrl", "Description", "Moniker", "Tags", "Agreements", "Documentations", "ReleaseNotes",
    "ReleaseNotesUrl", "PurchaseUrl", "InstallationNotes"}
INSTALLER_NODE_KEYS = {
    "Architecture", "InstallerLocale", "Platform", "MinimumOSVersion", "InstallerType", "InstallerUrl",
    "InstallerSha256", "SignatureSha256", "NestedInstallerType", "NestedInstallerFiles", "Scope", "InstallModes",
    "InstallerSwitches", "UpgradeBehavior", "Commands", "Protocols", "FileExtensions", "Dependencies",
    "PackageFamilyName", "Capabilities", "RestrictedCapabilities", "InstallerAbortsTerminal",
    "InstallLocationRequired", "RequireExplicitUpgrade", "ElevationRequirement", "UnsupportedOSArchitectures",
    "Markets", "ExcludedMarkets", "InstallerSuccessCodes", "ExpectedReturnCodes", "ProductCode",
    "AppsAndFeaturesEntries", "UnsupportedArguments", "DisplayInstallWarnings", "ReleaseDate",
    "InstallationMetadata", "DownloadCommandProhibited", "RepairBehavior", "ArchiveBinariesDependOnPath",
    "Authentication"}
ALLOWED = {
    "version": set(REQUIRED["version"]),
    "defaultLocale": DEFAULT_LOCALE_KEYS,
    "installer": INSTALLER_NODE_KEYS | {"PackageIdentifier", "PackageVersion", "Channel", "Installers",
                                        "ManifestType", "ManifestVersion"},
}


def typed(value, kind):
    if kind == "list":
        return isinstance(value, list) and len(value) > 0
    if isinstance(kind, tuple):
        return isinstance(value, str) and kind[1] <= len(value) <= kind[2]
    return isinstance(value, str) and value != ""


def check_fields(where, manifest, required, allowed):
    for key, kind in required.items():
        check(key in manifest, f"{where}: the required {key} is missing")
        if key in manifest:
            check(typed(manifest[key], kind), f"{where}: {key} must be {kind}, is {manifest[key]!r}")
    stray = set(manifest) - allowed
    check(not stray, f"{where}: fields the documentation does not list: {sorted(stray)}")


def check_winget(dist, version, release_url):
    manifests = os.path.join(dist, "winget", "manifests")
    folders = [top for top, _, names in os.walk(manifests) if names]
    if not check(len(folders) == 1, f"one winget manifest folder, found {folders}"):
        return
    folder = folders[0]
    parts = os.path.relpath(folder, manifests).split(os.sep)
    check(len(parts) == 4, f"manifests/<letter>/<publisher>/<package>/<version>, found {parts}")
    letter, publisher, package, folder_version = (parts + [""] * 4)[:4]
    identifier = f"{publisher}.{package}"
    check(letter == publisher[:1].lower(), f"the partition {letter!r} must be the publisher's first letter, lower-case")
    check(folder_version == version, f"the version folder {folder_version!r} must be {version}")
    files = {"version": f"{identifier}.yaml", "installer": f"{identifier}.installer.yaml",
             "defaultLocale": f"{identifier}.locale.en-US.yaml"}
    check(sorted(os.listdir(folder)) == sorted(files.values()), f"the manifest files: {sorted(os.listdir(folder))}")
    loaded = {}
    for kind, name in files.items():
        path = os.path.join(folder, name)
        if not check(os.path.exists(path), f"{name} is missing"):
            return
        with open(path, encoding="utf-8") as file:
            loaded[kind] = manifest = yaml.safe_load(file)
        check_fields(name, manifest, REQUIRED[kind], ALLOWED[kind])
        check(manifest.get("ManifestType") == kind, f"{name}: ManifestType must be {kind}")
        check(re.fullmatch(r"\d+\.\d+\.\d+", str(manifest.get("ManifestVersion"))),
              f"{name}: ManifestVersion must be a version, is {manifest.get('ManifestVersion')!r}")
        check(manifest.get("PackageIdentifier") == identifier, f"{name}: PackageIdentifier must be {identifier}")
        check(manifest.get("PackageVersion") == version, f"{name}: PackageVersion must be {version}, "
              f"is {manifest.get('PackageVersion')!r}")
    check(len({manifest.get("ManifestVersion") for manifest in loaded.values()}) == 1,
          "the three files must share one ManifestVersion")
    check(loaded["version"].get("DefaultLocale") == "en-US" == loaded["defaultLocale"].get("PackageLocale"),
          "the default locale is en-US, in the version file and the locale file")
    tags = loaded["defaultLocale"].get("Tags", [])
    check(isinstance(tags, list) and len(tags) <= 16 and all(isinstance(tag, str) for tag in tags),
          f"Tags must be a list of at most 16 strings: {tags!r}")

    installer = loaded["installer"]
    root = {key: value for key, value in installer.items() if key in INSTALLER_NODE_KEYS}
    nodes = installer.get("Installers") or []
    check(sorted(node.get("Architecture") for node in nodes) == ["x64", "x86"], "one installer each for x64 and x86")
    for node in nodes:
        where = f"installer {node.get('Architecture')}"
        check(set(node) <= INSTALLER_NODE_KEYS, f"{where}: fields the documentation does not list: {sorted(node)}")
        effective = {**root, **node}
        check_fields(where, effective, {**INSTALLER_REQUIRED, **ARCHIVE_REQUIRED}, INSTALLER_NODE_KEYS)
        check(effective.get("Architecture") in ARCHITECTURES, f"{where}: an architecture the documentation lists")
        check(effective.get("InstallerType") == "zip" and effective.get("NestedInstallerType") == "portable",
              f"{where}: a portable program in a zip")
        url = str(effective.get("InstallerUrl"))
        zip_name = url.rsplit("/", 1)[-1]
        check(url == f"{release_url}/{zip_name}", f"{where}: InstallerUrl {url} must be in {release_url}")
        zip_path = os.path.join(dist, zip_name)
        if not check(os.path.isfile(zip_path), f"{where}: {zip_name} is not in the release"):
            continue
        sha = str(effective.get("InstallerSha256"))
        check(re.fullmatch(r"[0-9A-Fa-f]{64}", sha) and sha.lower() == sha256(zip_path),
              f"{where}: InstallerSha256 {sha} must be {zip_name}'s, {sha256(zip_path)}")
        check([(n.get("RelativeFilePath"), n.get("PortableCommandAlias"))
               for n in effective.get("NestedInstallerFiles") or []] == [(COMMAND, "zodado")],
              f"{where}: the command zodado is the console program, {COMMAND}")
        for nested in effective.get("NestedInstallerFiles") or []:
            check(set(nested) <= {"RelativeFilePath", "PortableCommandAlias"} and
                  typed(nested.get("RelativeFilePath"), "text") and typed(nested.get("PortableCommandAlias"), "text"),
                  f"{where}: a nested file is a RelativeFilePath and a PortableCommandAlias: {nested}")
            exe = zip_member(zip_path, nested.get("RelativeFilePath"))
            if check(exe is not None, f"{where}: {nested.get('RelativeFilePath')} is not in {zip_name}"):
                check(machine(exe) == WINGET_MACHINE.get(node.get("Architecture")),
                      f"{where}: the exe in {zip_name} is for machine {machine(exe):#x}")


def check_scoop(dist, version, release_url, homepage):
    path = os.path.join(dist, "scoop", "zodado.json")
    if not check(os.path.isfile(path), "dist/scoop/zodado.json is missing"):
        return
    with open(path, encoding="utf-8") as file:
        manifest = json.load(file)
    check(manifest.get("version") == version, f"Scoop's version must be {version}")
    check(manifest.get("homepage") == homepage and manifest.get("license") == "MIT" and manifest.get("description"),
          "Scoop's homepage, license and description")
    architectures = manifest.get("architecture", {})
    check(sorted(architectures) == ["32bit", "64bit"], f"Scoop's architectures: {sorted(architectures)}")
    autoupdate = manifest.get("autoupdate", {})
    for name, entry in architectures.items():
        url = entry.get("url", "")
        zip_name = url.rsplit("/", 1)[-1]
        zip_path = os.path.join(dist, zip_name)
        check(url == f"{release_url}/{zip_name}", f"Scoop {name}: {url} must be in {release_url}")
        if not check(os.path.isfile(zip_path), f"Scoop {name}: {zip_name} is not in the release"):
            continue
        check(entry.get("hash") == sha256(zip_path), f"Scoop {name}: the hash must be {zip_name}'s")
        check(manifest.get("bin") == COMMAND and manifest.get("shortcuts") == [[EXE, "Zodado"]],
              f"Scoop {name}: the command is {COMMAND}, the shortcut starts {EXE}: {manifest.get('bin')}, "
              f"{manifest.get('shortcuts')}")
        exe = zip_member(zip_path, manifest.get("bin"))
        if check(exe is not None, f"Scoop {name}: bin {manifest.get('bin')} is not in {zip_name}"):
            check(machine(exe) == SCOOP_MACHINE.get(name), f"Scoop {name}: the exe is for machine {machine(exe):#x}")
        for shortcut in manifest.get("shortcuts", []):
            check(zip_member(zip_path, shortcut[0]) is not None, f"Scoop {name}: shortcut {shortcut} names no file")
        next_url = autoupdate.get("architecture", {}).get(name, {}).get("url", "")
        check("$version" in next_url and next_url.replace("$version", version) == url,
              f"Scoop {name}: autoupdate's {next_url} must give {url} for this version")
    check(manifest.get("checkver"), "Scoop's checkver")
    check(autoupdate.get("hash", {}).get("url") == "$baseurl/SHA256SUMS", "Scoop's autoupdate reads SHA256SUMS")


def check_signatures(dist, version, certificates, homepage):
    for arch, program in ((arch, program) for arch in ("win64", "win32") for program in PROGRAMS):
        zip_path = os.path.join(dist, f"zodado-{version}-{arch}.zip")
        exe = zip_member(zip_path, program)
        if not check(exe is not None, f"{zip_path} holds no {program}"):
            continue
        signed = os.path.join(WORK, f"signed-{arch}-{program}")
        with open(signed, "wb") as file:
            file.write(exe)
        said = run(["osslsigncode", "verify", "-CAfile", certificates["ca"], "-TSA-CAfile", certificates["ca"],
                    "-in", signed])
        check(said.returncode == 0 and "Signature verification: ok" in said.stdout,
              f"{arch}: the signature must verify against the throw-away CA:\n{said.stdout}{said.stderr}")
        for line in ("Message digest algorithm  : SHA256", "Text description: Zodado", f"URL description: {homepage}",
                     "Timestamp Server Signature verification: ok"):
            check(line in said.stdout, f"{arch}: the signature must carry {line!r}")
        # One changed byte in the code.
        tampered = bytearray(exe)
        tampered[0x600] ^= 0x01
        with open(signed + ".tampered", "wb") as file:
            file.write(tampered)
        said = run(["osslsigncode", "verify", "-CAfile", certificates["ca"], "-in", signed + ".tampered"])
        check(said.returncode != 0 and "Signature verification: ok" not in said.stdout,
              f"{arch}: a changed byte must fail verification:\n{said.stdout}")
        file_version, product_version, strings = release_kit.version_resource(exe)
        check(file_version == product_version == version + ".0" and strings.get("FileVersion") == version
              and strings.get("ProductVersion") == version and strings.get("ProductName") == "Zodado",
              f"{arch}: the signed exe's version resource: {file_version}, {product_version}, {strings}")


SHIM = """#!/bin/sh
[ -z "${ZODADO_TEST_ARGV_LOG:-}" ] || printf '%s\\n' "$(basename "$0") $*" >>"$ZODADO_TEST_ARGV_LOG"
if [ "$(basename "$0")" = osslsigncode ] && [ "$1" = sign ]; then
  if [ -n "${ZODADO_TEST_SIGNING_FAILS:-}" ]; then
    echo "osslsigncode: planted failure" >&2; exit 1
  fi
  if [ -n "${ZODADO_TEST_SIGNING_TAMPERS:-}" ]; then
    # Signs, then changes one byte of the code in the signed file (its last argument).
    REAL "$@" || exit
    for out; do :; done
    printf '\\377' | dd of="$out" bs=1 seek=1536 count=1 conv=notrunc 2>/dev/null; exit
  fi
fi
exec REAL "$@"
"""
TSA_CONFIG = """[tsa]
default_tsa = throwaway
[throwaway]
serial = {folder}/tsa.serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha1
"""


def serve_time_stamps(folder, tsa):
    """An RFC 3161 time-stamping server on 127.0.0.1 that answers each query
    with `openssl ts -reply`, signed with the certificate tsa; its address."""
    with open(os.path.join(folder, "tsa.cnf"), "w") as file:
        file.write(TSA_CONFIG.format(folder=folder))
    with open(os.path.join(folder, "tsa.serial"), "w") as file:
        file.write("01\n")
    query, reply = os.path.join(folder, "query.tsq"), os.path.join(folder, "reply.tsr")

    class TimeStamps(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            with open(query, "wb") as file:
                file.write(self.rfile.read(int(self.headers["Content-Length"])))
            done = run(["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"), "-queryfile", query,
                        "-inkey", tsa["key"], "-signer", tsa["pem"], "-chain", os.path.join(folder, "ca.pem"),
                        "-out", reply])
            if done.returncode != 0:
                self.send_error(500, done.stderr)
                return
            with open(reply, "rb") as file:
                body = file.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/"


def serve_silence():
    """A server on 127.0.0.1 that accepts every connection and never answers;
    its address."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []
    threading.Thread(target=lambda: [held.append(listener.accept()[0]) for _ in iter(int, 1)], daemon=True).start()
    return f"http://127.0.0.1:{listener.getsockname()[1]}/"


def check_zip_entries(dist, zips, epoch):
    """Each entry dated the commit in UTC (to the even second, as a zip holds
    it), with a fixed mode and no extra field (no owner, group or local time)."""
    utc = time.gmtime(epoch)
    expected = utc[:5] + (utc[5] // 2 * 2,)
    for name in zips:
        for entry in zipfile.ZipFile(os.path.join(dist, name)).infolist():
            mode = 0o100755 if entry.filename in PROGRAMS else 0o100644
            check(entry.date_time == expected and entry.extra == b"" and entry.create_system == 3 and
                  entry.external_attr >> 16 == mode,
                  f"{name}: {entry.filename} must be dated {expected} (the commit, UTC), mode {mode:o}, no extra "
                  f"field; it is {entry.date_time}, mode {entry.external_attr >> 16:o}, extra {entry.extra!r}")


def check_modes(dist):
    for top, folders, names in os.walk(dist):
        check(stat.S_IMODE(os.stat(top).st_mode) == 0o755, f"{top} must be 0755, is {os.stat(top).st_mode & 0o7777:o}")
        for name in names:
            mode = stat.S_IMODE(os.stat(os.path.join(top, name)).st_mode)
            check(mode == 0o644, f"{os.path.join(top, name)} must be 0644, is {mode:o}")


def main(argv):
    global WORK
    build, version, WORK = argv[1:4]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    builds = release_kit.release_builds(build)
    certificates = release_kit.make_certificates(os.path.join(WORK, "certificates"))
    time_stamps = serve_time_stamps(certificates["folder"],
                                    release_kit.issue(certificates, "tsa", release_kit.TIME_STAMPING))
    # Every openssl and osslsigncode the release starts leaves its command line.
    shims, argv_log = os.path.join(WORK, "shims"), os.path.join(WORK, "argv.log")
    os.makedirs(shims)
    for tool in ("openssl", "osslsigncode"):
        with open(os.path.join(shims, tool), "w") as file:
            file.write(SHIM.replace("REAL", shutil.which(tool)))
        os.chmod(os.path.join(shims, tool), 0o755)
    release_url = RELEASE_URL.format(version=version)
    addresses = {"ZODADO_RELEASE_URL": release_url + "/", "ZODADO_HOMEPAGE": HOMEPAGE}
    signing = {"ZODADO_SIGN_PKCS12": certificates["pkcs12"], "ZODADO_SIGN_PASSWORD_FILE": certificates["password"],
               "ZODADO_TEST_ARGV_LOG": argv_log}
    # Where the unprivileged user may write: its home and temporary folder,
    # and the releases it makes.
    nobody = os.path.join(WORK, "nobody")
    for folder in (os.path.join(WORK, "tmp"), os.path.join(nobody, "tmp")):
        os.makedirs(folder)
    for folder in (nobody, os.path.join(nobody, "tmp")):
        os.chown(folder, release_kit.NOBODY, release_kit.NOBODY)

    def release(dist, env, as_nobody=False, umask=-1):
        home = nobody if as_nobody else WORK
        temporary = os.path.join(home, "tmp")
        done = release_kit.release(builds, dist, {"TMPDIR": temporary, "HOME": home, **env}, path_prefix=shims,
                                   nobody=as_nobody, umask=umask)
        check(PASSWORD not in done.stdout + done.stderr, "the password must never show in the output")
        check(not os.listdir(temporary), f"no temporary file may stay behind: {os.listdir(temporary)}")
        return done

    # A signed and time-stamped release with both addresses, into a dist/
    # that holds files and a folder of an earlier run.
    dist = os.path.join(WORK, "dist")
    os.makedirs(os.path.join(dist, "winget", "earlier"))
    for name in ("left-over", os.path.join("winget", "earlier", "left-over")):
        with open(os.path.join(dist, name), "w") as file:
            file.write("from an earlier release\n")
    done = release(dist, {**addresses, **signing, "ZODADO_SIGN_TIMESTAMP_URL": time_stamps})
    if not check(done.returncode == 0, f"the signed release failed:\n{done.stdout}{done.stderr}"):
        return 1
    check(not os.path.exists(os.path.join(dist, "left-over")) and not os.path.exists(os.path.join(dist, "winget", "earlier")),
          "dist/ must be replaced whole")
    check(not [name for name in os.listdir(WORK) if name.startswith(".dist.")], "no folder left beside dist/")
    check_modes(dist)
    zips = [f"zodado-{version}-win64.zip", f"zodado-{version}-win32.zip"]
    for name in zips:
        check(zipfile.ZipFile(os.path.join(dist, name)).namelist() == [EXE, COMMAND, "README.md", "LICENSE"],
              f"{name} holds both programs, README.md and LICENSE, as the package target makes it")
    summed = run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=dist)
    check(summed.returncode == 0 and summed.stdout.count(": OK") == 2, f"sha256sum -c SHA256SUMS:\n{summed.stdout}")
    with open(os.path.join(dist, "SHA256SUMS")) as file:
        check(sorted(line.split()[1] for line in file) == sorted(zips), "SHA256SUMS names both zips")
    check_signatures(dist, version, certificates, HOMEPAGE)
    check_winget(dist, version, release_url)
    check_scoop(dist, version, release_url, HOMEPAGE)
    with open(argv_log) as file:
        commands = file.read()
    check("-readpass " + certificates["password"] in commands and "file:" + certificates["password"] in commands,
          f"osslsigncode and openssl read the password from its file:\n{commands}")
    check(PASSWORD not in commands, "the password must be on no command line")

    # Unsigned, without addresses: the zips and SHA256SUMS, one line on the
    # manifests, and the build's exe as it was built, each entry dated by
    # the commit; the same bytes from another time zone, umask, user and
    # group, after the files' times changed. (Only the unprivileged release
    # has umask 077: the builds it reads must stay readable to others.)
    plain = os.path.join(WORK, "plain")
    done = release(plain, {"TZ": "XYZ+11"}, umask=0o002)
    check(done.returncode == 0, f"the unsigned release failed:\n{done.stdout}{done.stderr}")
    check(sorted(os.listdir(plain)) == sorted(zips + ["SHA256SUMS"]), f"only the zips and sums: {os.listdir(plain)}")
    check([line for line in done.stdout.splitlines() if "manifest" in line] ==
          ["No winget or Scoop manifest: they need both ZODADO_RELEASE_URL and ZODADO_HOMEPAGE."],
          f"one line says the manifests need both addresses:\n{done.stdout}")
    for arch, build_dir, name in zip(("win64", "win32"), builds, zips):
        for program in PROGRAMS:
            with open(os.path.join(build_dir, program), "rb") as file:
                check(zip_member(os.path.join(plain, name), program) == file.read(),
                      f"{arch}: the unsigned zip holds the build's {program}")
    commit = run(["git", "-c", "safe.directory=*", "-C", release_kit.ROOT, "log", "-1", "--format=%ct"])
    if check(commit.returncode == 0, f"git log: {commit.stderr}"):
        check_zip_entries(plain, zips, int(commit.stdout))
    now = time.time()
    for build_dir in builds:
        for program in PROGRAMS:
            os.utime(os.path.join(build_dir, program), (now, now))
    elsewhere = os.path.join(nobody, "dist")
    done = release(elsewhere, {"TZ": "ABC-5:30"}, as_nobody=True, umask=0o077)
    check(done.returncode == 0, f"the unsigned release as user {release_kit.NOBODY} failed:\n{done.stdout}{done.stderr}")
    check_modes(elsewhere)
    check(state(plain) == state(elsewhere), "two unsigned releases of the same sources, from other time zones, users, "
          "groups and umasks, must be the same to the byte, modes included")

    # Bad inputs: each stops with its message, and leaves what was there as
    # it was (a folder not there, by default, and the earlier dist/), with no
    # temporary folder beside it.
    wrong = os.path.join(WORK, "wrong-password")
    with open(wrong, "w") as file:
        file.write("not the password\n")
    folder = certificates["folder"]
    marker = os.path.join(WORK, "evaluated")
    issue = lambda name, *args, **kwargs: {**signing, "ZODADO_SIGN_PKCS12":
                                           release_kit.issue(certificates, name, *args, **kwargs)["pkcs12"]}
    a_file = os.path.join(WORK, "dist-file")
    with open(a_file, "w") as file:
        file.write("a file of the user's\n")
    # The earlier release of the unprivileged user, with a folder it may not change.
    stuck = os.path.join(elsewhere, "winget")
    os.makedirs(os.path.join(stuck, "inner"))
    for folder_of_nobody in (stuck, os.path.join(stuck, "inner")):
        os.chown(folder_of_nobody, release_kit.NOBODY, release_kit.NOBODY)
    os.chmod(stuck, 0o555)
    bad = [
        ("a missing certificate", {**signing, "ZODADO_SIGN_PKCS12": os.path.join(WORK, "none.p12")},
         "the certificate ZODADO_SIGN_PKCS12 (" + os.path.join(WORK, "none.p12") + ") does not exist"),
        ("an unreadable certificate", {**signing, "ZODADO_SIGN_PKCS12": folder}, "is not a readable file"),
        ("a file that is no certificate", {**signing, "ZODADO_SIGN_PKCS12": certificates["ca"]},
         "cannot be read as a PKCS#12 file"),
        ("a missing password file", {**signing, "ZODADO_SIGN_PASSWORD_FILE": os.path.join(WORK, "none")},
         "the password file ZODADO_SIGN_PASSWORD_FILE (" + os.path.join(WORK, "none") + ") does not exist"),
        ("an unreadable password file", {**signing, "ZODADO_SIGN_PASSWORD_FILE": folder}, "is not a readable file"),
        ("a wrong password", {**signing, "ZODADO_SIGN_PASSWORD_FILE": wrong}, "does not open the certificate"),
        ("a certificate without its password", {"ZODADO_SIGN_PKCS12": certificates["pkcs12"]}, "signing needs both"),
        ("a certificate for servers only",
         issue("server", "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"),
         "is not for code signing: its extended key usage is TLS Web Server Authentication"),
        ("a certificate without extended key usage", issue("unrestricted", "basicConstraints=CA:FALSE\n"),
         "is not for code signing: it names no extended key usage"),
        ("an expired certificate", issue("expired", days=(-30, -1)), "has expired: its validity ended"),
        ("a certificate not valid yet", issue("future", days=(1, 30)), "is not valid yet: its validity starts"),
        ("a certificate without its chain", issue("alone", chain=False),
         "is not verified by the chain in ZODADO_SIGN_PKCS12, which must hold every certificate up to the root: "
         "unable to get local issuer certificate"),
        ("signing that fails", {**signing, "ZODADO_TEST_SIGNING_FAILS": "1"}, "could not sign the win64 zodado.exe"),
        ("a signature that does not verify", {**signing, "ZODADO_TEST_SIGNING_TAMPERS": "1"},
         "the signed win64 zodado.exe does not pass osslsigncode verify"),
        ("a time-stamp server that never answers",
         {**signing, "ZODADO_SIGN_TIMESTAMP_URL": serve_silence(), "ZODADO_SIGN_TIMEOUT": "1"},
         "did not answer within 1 s"),
        ("a plain http release address", {**addresses, "ZODADO_RELEASE_URL": "http://downloads.example.org/z"},
         "ZODADO_RELEASE_URL must be an address starting with https://"),
        ("a homepage with a quote", {**addresses, "ZODADO_HOMEPAGE": "https://example.org/it's"},
         "ZODADO_HOMEPAGE holds characters"),
        ("a release address with a command in it",
         {**addresses, "ZODADO_RELEASE_URL": f"https://example.org/$(touch {marker})`touch {marker}`"},
         "ZODADO_RELEASE_URL holds characters"),
        ("a homepage without the release address", {"ZODADO_HOMEPAGE": HOMEPAGE},
         "ZODADO_HOMEPAGE is set but ZODADO_RELEASE_URL is not"),
        ("a release address without the homepage", {"ZODADO_RELEASE_URL": release_url},
         "ZODADO_RELEASE_URL is set but ZODADO_HOMEPAGE is not"),
        ("dist as a file", {}, "is there and is not a folder", [(a_file, False)]),
        ("a folder in dist/ the user may not change", {}, f"may not empty the folder {stuck}", [(elsewhere, True)]),
    ]
    absent = os.path.join(WORK, "never")
    for what, env, message, *where in bad:
        for target, as_nobody in (where[0] if where else [(absent, False), (dist, False)]):
            earlier = state(target)
            started = time.monotonic()
            done = release(target, env, as_nobody)
            check(done.returncode != 0, f"{what}: the release must fail")
            check(message in done.stderr, f"{what}: the message must say {message!r}; it said:\n{done.stderr}")
            check(time.monotonic() - started < 60, f"{what}: the release must stop within a minute")
            check(state(target) == earlier, f"{what}: {target} must stay as it was")
            check(not [name for name in os.listdir(os.path.dirname(target))
                       if name.startswith("." + os.path.basename(target) + ".")],
                  f"{what}: no half-made folder may stay beside {target}")
    check(not os.path.exists(marker), "an address must never be evaluated by the shell")

    print(f"{len(failures)} failures" if failures else "the release checks out")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
