#!/usr/bin/env python3
"""check_manifests.py DIST: the winget and scoop manifests in DIST describe the files in DIST.

Each file parses (YAML, JSON); each carries the fields its schema requires, in the forms the
schema allows (winget manifest schema 1.6.0: version, installer, defaultLocale, locale;
scoop's app manifest); the hashes are those of the files the URLs name, the zips' folders
are the extract_dir, and the files agree on identifier and version. Prints every problem
and exits 1 when there is one.
"""
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
MANIFEST_VERSION = re.compile(r"^(0|[1-9]\d{0,4})\.(0|[1-9]\d{0,4})\.(0|[1-9]\d{0,4})$")
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
URL = re.compile(r"^[Hh][Tt][Tt][Pp][Ss]?://.+$")
LOCALE = re.compile(r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$")
ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"}

# The fields each winget manifest type requires.
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
    "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "ManifestType", "ManifestVersion"],
}
INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


class Checker:
    def __init__(self, dist):
        self.dist = dist
        self.problems = []

    def problem(self, text):
        self.problems.append(text)

    def file_hash(self, url, where):
        name = url.rsplit("/", 1)[-1]
        path = os.path.join(self.dist, name)
        if not os.path.isfile(path):
            self.problem(f"{where}: {url} names {name}, which is not in dist/")
            return None
        return sha256(path)

    def winget(self, version):
        folder = os.path.join(self.dist, "winget")
        if not os.path.isdir(folder):
            self.problem("no winget/ folder")
            return
        manifests = {}
        for name in sorted(os.listdir(folder)):
            try:
                with open(os.path.join(folder, name), encoding="utf-8") as file:
                    manifests[name] = yaml.safe_load(file)
            except (yaml.YAMLError, UnicodeDecodeError) as error:
                self.problem(f"winget/{name} does not parse: {error}")
        by_type = {}
        for name, manifest in manifests.items():
            if not isinstance(manifest, dict):
                self.problem(f"winget/{name} is not a mapping")
                continue
            kind = manifest.get("ManifestType")
            if kind not in REQUIRED:
                self.problem(f"winget/{name}: ManifestType {kind!r}")
                continue
            by_type.setdefault(kind, []).append((name, manifest))
            for field in REQUIRED[kind]:
                if manifest.get(field) in (None, "", []):
                    self.problem(f"winget/{name}: no {field}")
            if not IDENTIFIER.match(str(manifest.get("PackageIdentifier", ""))):
                self.problem(f"winget/{name}: PackageIdentifier {manifest.get('PackageIdentifier')!r}")
            if str(manifest.get("PackageVersion")) != version:
                self.problem(f"winget/{name}: PackageVersion {manifest.get('PackageVersion')!r}, dist/ holds {version}")
            if not MANIFEST_VERSION.match(str(manifest.get("ManifestVersion", ""))):
                self.problem(f"winget/{name}: ManifestVersion {manifest.get('ManifestVersion')!r}")
            for field in ("PackageLocale", "DefaultLocale"):
                if field in manifest and not LOCALE.match(str(manifest[field])):
                    self.problem(f"winget/{name}: {field} {manifest[field]!r}")
            if "ShortDescription" in manifest and not 3 <= len(str(manifest["ShortDescription"])) <= 256:
                self.problem(f"winget/{name}: ShortDescription is not 3 to 256 characters")
        for kind in ("version", "installer", "defaultLocale"):
            if len(by_type.get(kind, [])) != 1:
                self.problem(f"winget: {len(by_type.get(kind, []))} manifests of type {kind}, not one")
        if self.problems:
            return
        identifiers = {m["PackageIdentifier"] for pairs in by_type.values() for _, m in pairs}
        if len(identifiers) != 1:
            self.problem(f"winget: the manifests name several packages: {sorted(identifiers)}")
        default = by_type["version"][0][1]["DefaultLocale"]
        if by_type["defaultLocale"][0][1]["PackageLocale"] != default:
            self.problem(f"winget: DefaultLocale {default} but the defaultLocale manifest is "
                         f"{by_type['defaultLocale'][0][1]['PackageLocale']}")
        if default != "zh-CN" or "en-US" not in {m["PackageLocale"] for _, m in by_type.get("locale", [])}:
            self.problem("winget: the default locale is not zh-CN, or there is no en-US locale")
        self.winget_installers(by_type["installer"][0][1])

    def winget_installers(self, manifest):
        if manifest.get("Scope") != "user":
            self.problem(f"winget installer: Scope {manifest.get('Scope')!r}, not user")
        switches = manifest.get("InstallerSwitches") or {}
        if switches.get("Silent") != "/S" or switches.get("SilentWithProgress") != "/S":
            self.problem(f"winget installer: silent switches {switches!r}")
        seen = set()
        for entry in manifest["Installers"]:
            for field in INSTALLER_REQUIRED:
                if not entry.get(field):
                    self.problem(f"winget installer: an installer without {field}")
            kind = entry.get("InstallerType", manifest.get("InstallerType"))
            if kind not in INSTALLER_TYPES:
                self.problem(f"winget installer: InstallerType {kind!r}")
            arch = entry.get("Architecture")
            if arch not in ARCHITECTURES:
                self.problem(f"winget installer: Architecture {arch!r}")
            seen.add(arch)
            url, hash_ = str(entry.get("InstallerUrl", "")), str(entry.get("InstallerSha256", ""))
            if not URL.match(url) or not SHA256.match(hash_):
                self.problem(f"winget installer {arch}: URL {url!r} or hash {hash_!r} malformed")
                continue
            actual = self.file_hash(url, f"winget installer {arch}")
            if actual and actual != hash_.lower():
                self.problem(f"winget installer {arch}: InstallerSha256 is not that of {url.rsplit('/', 1)[-1]}")
        if not {"x64", "x86"} <= seen:
            self.problem(f"winget installer: architectures {sorted(seen)}, not both x64 and x86")

    def scoop(self, version):
        path = os.path.join(self.dist, "scoop", "quellox.json")
        try:
            with open(path, encoding="utf-8") as file:
                manifest = json.load(file)
        except (OSError, ValueError) as error:
            self.problem(f"scoop/quellox.json does not parse: {error}")
            return
        if manifest.get("version") != version:
            self.problem(f"scoop: version {manifest.get('version')!r}, dist/ holds {version}")
        for field in ("description", "homepage", "license", "bin"):
            if not manifest.get(field):
                self.problem(f"scoop: no {field}")
        architecture = manifest.get("architecture") or {}
        if set(architecture) != {"64bit", "32bit"}:
            self.problem(f"scoop: architectures {sorted(architecture)}, not 64bit and 32bit")
        for arch, entry in architecture.items():
            url, hash_ = str(entry.get("url", "")), str(entry.get("hash", ""))
            if not URL.match(url) or not SHA256.match(hash_):
                self.problem(f"scoop {arch}: url {url!r} or hash {hash_!r} malformed")
                continue
            actual = self.file_hash(url, f"scoop {arch}")
            if actual is None:
                continue
            if actual != hash_.lower():
                self.problem(f"scoop {arch}: hash is not that of {url.rsplit('/', 1)[-1]}")
            with zipfile.ZipFile(os.path.join(self.dist, url.rsplit("/", 1)[-1])) as zipped:
                names = zipped.namelist()
            inside = f"{entry.get('extract_dir', '')}/{manifest.get('bin')}"
            if inside not in names:
                self.problem(f"scoop {arch}: {inside} is not in the zip")
        persist = manifest.get("persist") or []
        if "PrivateData.txt" not in persist:
            self.problem(f"scoop: persist {persist!r} keeps not the user's rules")


def check(dist):
    dist = os.path.abspath(dist)
    setups = [n for n in os.listdir(dist) if re.fullmatch(r"Quellox-.+-setup\.exe", n)]
    if len(setups) != 1:
        return [f"dist/ holds {len(setups)} installers"]
    version = setups[0][len("Quellox-"):-len("-setup.exe")]
    checker = Checker(dist)
    checker.winget(version)
    checker.scoop(version)
    return checker.problems


def main():
    problems = check(sys.argv[1])
    for text in problems:
        print(f"  manifest: {text}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
