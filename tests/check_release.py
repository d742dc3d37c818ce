#!/usr/bin/env python3
"""scripts/release.sh, checked on the builds the suite already has
(`check_release.py BUILD VERSION WORK`): a release signed with a throw-away
certificate and its every signature, hash, file name, architecture and
version; the manifests against what Microsoft's manifest documentation
(doc/manifest/schema/1.28.0 in microsoft/winget-pkgs) marks required; a
release without addresses or certificate; the same zips on every run; and
the bad inputs, each with its message, leaving dist/ as it was."""
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import time
import zipfile

import yaml

import release_kit
from release_kit import PASSWORD, machine, run

RELEASE_URL = "https://downloads.example.org/zodado/v{version}"
HOMEPAGE = "https://zodado.example.org"
EXE = "zodado.exe"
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


def tree(folder):
    """{relative path: bytes} of every file under folder, or None without it."""
    if not os.path.isdir(folder):
        return None
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder)] = file.read()
    return files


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
    for arch in ("win64", "win32"):
        zip_path = os.path.join(dist, f"zodado-{version}-{arch}.zip")
        exe = zip_member(zip_path, EXE)
        if not check(exe is not None, f"{zip_path} holds no {EXE}"):
            continue
        signed = os.path.join(WORK, f"signed-{arch}.exe")
        with open(signed, "wb") as file:
            file.write(exe)
        said = run(["osslsigncode", "verify", "-CAfile", certificates["ca"], "-in", signed])
        check(said.returncode == 0 and "Signature verification: ok" in said.stdout,
              f"{arch}: the signature must verify against the throw-away CA:\n{said.stdout}{said.stderr}")
        for line in ("Message digest algorithm  : SHA256", "Text description: Zodado", f"URL description: {homepage}"):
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
printf '%s\\n' "$(basename "$0") $*" >>"$ZODADO_TEST_ARGV_LOG"
if [ -n "${ZODADO_TEST_SIGNING_FAILS:-}" ] && [ "$(basename "$0")" = osslsigncode ]; then
  echo "osslsigncode: planted failure" >&2; exit 1
fi
exec REAL "$@"
"""


def main(argv):
    global WORK
    build, version, WORK = argv[1:4]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    builds = release_kit.release_builds(build)
    certificates = release_kit.make_certificates(os.path.join(WORK, "certificates"))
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

    def release(dist, env):
        done = release_kit.release(builds, dist, env, path_prefix=shims)
        check(PASSWORD not in done.stdout + done.stderr, "the password must never show in the output")
        return done

    # A signed release with both addresses, into a dist/ that holds a file of
    # an earlier run.
    dist = os.path.join(WORK, "dist")
    os.makedirs(dist)
    with open(os.path.join(dist, "left-over"), "w") as file:
        file.write("from an earlier release\n")
    done = release(dist, {**addresses, **signing})
    if not check(done.returncode == 0, f"the signed release failed:\n{done.stdout}{done.stderr}"):
        return 1
    check(not os.path.exists(os.path.join(dist, "left-over")), "dist/ must be replaced whole")
    check(not [name for name in os.listdir(WORK) if name.startswith(".dist.")], "no folder left beside dist/")
    zips = [f"zodado-{version}-win64.zip", f"zodado-{version}-win32.zip"]
    for name in zips:
        check(zipfile.ZipFile(os.path.join(dist, name)).namelist() == [EXE, "README.md", "LICENSE"],
              f"{name} holds the exe, README.md and LICENSE, as the package target makes it")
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
    # manifests, and the build's exe as it was built; the same bytes when the
    # files' times differ.
    plain = os.path.join(WORK, "plain")
    done = release(plain, {})
    check(done.returncode == 0, f"the unsigned release failed:\n{done.stdout}{done.stderr}")
    check(sorted(os.listdir(plain)) == sorted(zips + ["SHA256SUMS"]), f"only the zips and sums: {os.listdir(plain)}")
    check([line for line in done.stdout.splitlines() if "manifest" in line] ==
          ["No winget or Scoop manifest: they need both ZODADO_RELEASE_URL and ZODADO_HOMEPAGE."],
          f"one line says the manifests need both addresses:\n{done.stdout}")
    for arch, build_dir, name in zip(("win64", "win32"), builds, zips):
        with open(os.path.join(build_dir, EXE), "rb") as file:
            check(zip_member(os.path.join(plain, name), EXE) == file.read(), f"{arch}: the unsigned zip holds the build's exe")
    now = time.time()
    for build_dir in builds:
        os.utime(os.path.join(build_dir, EXE), (now, now))
    again = os.path.join(WORK, "again")
    release(again, {})
    check(tree(plain) == tree(again), "two unsigned releases of the same sources must be the same to the byte")
    only_one = release(os.path.join(WORK, "one-address"), {"ZODADO_HOMEPAGE": HOMEPAGE})
    check(only_one.returncode == 0 and not os.path.exists(os.path.join(WORK, "one-address", "winget")) and
          not os.path.exists(os.path.join(WORK, "one-address", "scoop")), "one address alone makes no manifest")

    # Bad inputs: each stops with its message, before any dist/ is made, and
    # leaves an earlier one as it was.
    wrong = os.path.join(WORK, "wrong-password")
    with open(wrong, "w") as file:
        file.write("not the password\n")
    folder = os.path.join(WORK, "certificates")
    marker = os.path.join(WORK, "evaluated")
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
        ("signing that fails", {**signing, "ZODADO_TEST_SIGNING_FAILS": "1"}, "signing zodado.exe failed"),
        ("a plain http release address", {**addresses, "ZODADO_RELEASE_URL": "http://downloads.example.org/z"},
         "ZODADO_RELEASE_URL must be an address starting with https://"),
        ("a homepage with a quote", {**addresses, "ZODADO_HOMEPAGE": "https://example.org/it's"},
         "ZODADO_HOMEPAGE holds characters"),
        ("a release address with a command in it",
         {**addresses, "ZODADO_RELEASE_URL": f"https://example.org/$(touch {marker})`touch {marker}`"},
         "ZODADO_RELEASE_URL holds characters"),
    ]
    earlier = tree(dist)
    for what, env, message in bad:
        absent = os.path.join(WORK, "never")
        for target in (absent, dist):
            done = release(target, env)
            check(done.returncode != 0, f"{what}: the release must fail")
            check(message in done.stderr, f"{what}: the message must say {message!r}; it said:\n{done.stderr}")
        check(not os.path.exists(absent), f"{what}: no dist/ may be made")
        check(tree(dist) == earlier, f"{what}: the earlier dist/ must stay as it was")
        check(not [name for name in os.listdir(WORK) if name.startswith((".dist.", ".never."))],
              f"{what}: no half-made folder may stay beside dist/")
    check(not os.path.exists(marker), "an address must never be evaluated by the shell")

    print(f"{len(failures)} failures" if failures else "the release checks out")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
