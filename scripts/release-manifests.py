#!/usr/bin/env python3
"""Writes the package managers' manifests of a release, for scripts/release.sh:
the winget multi-file manifest (version, installer, default locale en-US) in
the community repository's layout under DIST/winget/, and the Scoop manifest
DIST/scoop/zodado.json. The zips' hashes are those release.sh listed in
DIST/SHA256SUMS.

Usage: release-manifests.py DIST VERSION DESCRIPTION RELEASE_URL HOMEPAGE WIN64_ZIP WIN32_ZIP
"""
import json
import os
import sys

import yaml

PUBLISHER = "The Zodado developers"  # as the version resource's CompanyName
PACKAGE_IDENTIFIER = "Zodado.Zodado"  # <publisher>.<package>, each part a folder
LICENSE = "MIT"
EXE = "zodado.exe"  # where the zips hold the windowed program: shortcuts start it
# The command `zodado` is the console program beside it, which terminals wait for.
COMMAND = "zodado.com"
# The newest manifest schema Microsoft documents.
MANIFEST_VERSION = "1.28.0"
ARCHITECTURES = (("win64", "x64", "64bit"), ("win32", "x86", "32bit"))


def listed_hashes(dist):
    """The SHA-256 of each file in DIST/SHA256SUMS (sha256sum's lines), by name."""
    with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as file:
        return {name.lstrip("*"): digest for digest, name in (line.split(None, 1) for line in file.read().splitlines())}


def write_yaml(path, manifest_type, fields):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{manifest_type}."
                   f"{MANIFEST_VERSION}.schema.json\n\n")
        yaml.safe_dump({**fields, "ManifestType": manifest_type, "ManifestVersion": MANIFEST_VERSION}, file,
                       sort_keys=False, allow_unicode=True, default_flow_style=False, width=4096)


def winget(dist, version, description, urls, hashes, homepage):
    publisher_folder, package_folder = PACKAGE_IDENTIFIER.split(".")
    folder = os.path.join(dist, "winget", "manifests", publisher_folder[0].lower(), publisher_folder, package_folder,
                          version)
    identity = {"PackageIdentifier": PACKAGE_IDENTIFIER, "PackageVersion": version}
    write_yaml(os.path.join(folder, f"{PACKAGE_IDENTIFIER}.yaml"), "version",
               {**identity, "DefaultLocale": "en-US"})
    write_yaml(os.path.join(folder, f"{PACKAGE_IDENTIFIER}.installer.yaml"), "installer", {
        **identity,
        "InstallerType": "zip",
        "NestedInstallerType": "portable",
        "NestedInstallerFiles": [{"RelativeFilePath": COMMAND, "PortableCommandAlias": "zodado"}],
        "Installers": [{"Architecture": winget_arch, "InstallerUrl": urls[arch], "InstallerSha256": hashes[arch].upper()}
                       for arch, winget_arch, _ in ARCHITECTURES],
    })
    write_yaml(os.path.join(folder, f"{PACKAGE_IDENTIFIER}.locale.en-US.yaml"), "defaultLocale", {
        **identity,
        "PackageLocale": "en-US",
        "Publisher": PUBLISHER,
        "PublisherUrl": homepage,
        "PackageName": "Zodado",
        "PackageUrl": homepage,
        "License": LICENSE,
        "Copyright": f"Copyright (c) 2026 {PUBLISHER}",
        "ShortDescription": description,
        "Description": f"{description}: a tray icon and two hotkeys show or hide hidden files and file-name "
                       "extensions in every Explorer window at once.",
        "Moniker": "zodado",
        "Tags": ["explorer", "hidden-files", "file-extensions", "tray", "portable"],
    })


def scoop(dist, version, description, urls, hashes, release_url, homepage):
    # Scoop's autoupdate makes the next release's addresses from $version: the
    # release folder with its version, if it names it, in the same place.
    folder = release_url.replace(version, "$version")
    manifest = {
        "version": version,
        "description": description,
        "homepage": homepage,
        "license": LICENSE,
        "architecture": {scoop_arch: {"url": urls[arch], "hash": hashes[arch]} for arch, _, scoop_arch in ARCHITECTURES},
        "bin": COMMAND,
        "shortcuts": [[EXE, "Zodado"]],
        # A GitHub project's newest release, or the newest zip the page links.
        "checkver": "github" if homepage.startswith("https://github.com/") else
                    {"url": homepage, "regex": r"zodado-([\d.]+)-win64\.zip"},
        "autoupdate": {
            "architecture": {scoop_arch: {"url": f"{folder}/zodado-$version-{arch}.zip"}
                             for arch, _, scoop_arch in ARCHITECTURES},
            "hash": {"url": "$baseurl/SHA256SUMS"},
        },
    }
    os.makedirs(os.path.join(dist, "scoop"), exist_ok=True)
    with open(os.path.join(dist, "scoop", "zodado.json"), "w", encoding="utf-8") as file:
        json.dump(manifest, file, indent=4, ensure_ascii=False)
        file.write("\n")


def main(argv):
    if len(argv) != 8:
        print(__doc__, file=sys.stderr)
        return 2
    dist, version, description, release_url, homepage, win64_zip, win32_zip = argv[1:]
    zips = {"win64": win64_zip, "win32": win32_zip}
    urls = {arch: f"{release_url}/{name}" for arch, name in zips.items()}
    listed = listed_hashes(dist)
    hashes = {arch: listed[name] for arch, name in zips.items()}
    winget(dist, version, description, urls, hashes, homepage)
    scoop(dist, version, description, urls, hashes, release_url, homepage)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
