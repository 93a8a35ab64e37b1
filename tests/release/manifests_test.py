#!/usr/bin/env python3
"""scripts/release-manifests writes manifests that check_manifests.py takes, and the check
catches each way a manifest can disagree with dist/."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import check_manifests  # noqa: E402

VERSION = "3.01"
URL = "https://downloads.example.org/quellox/3.01/"


def make_dist(folder):
    with open(os.path.join(folder, f"Quellox-{VERSION}-setup.exe"), "wb") as file:
        file.write(os.urandom(4096))
    for arch in ("win64", "win32"):
        with zipfile.ZipFile(os.path.join(folder, f"Quellox-{VERSION}-{arch}.zip"), "w") as zipped:
            zipped.writestr(f"Quellox-{VERSION}-{arch}/Quellox.exe", os.urandom(512))
            zipped.writestr(f"Quellox-{VERSION}-{arch}/PublicData.txt", "\ufeff160706\r\n")
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "release-manifests"), folder, VERSION,
                    "Quellox 团队", URL], check=True)


def edit(path, change):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    with open(path, "w", encoding="utf-8") as file:
        file.write(change(text))


def winget(name):
    return os.path.join("winget", f"Quellox.Quellox.{name}yaml")


def sub(pattern, replacement):
    return lambda text: re.sub(pattern, replacement, text, count=1, flags=re.M)


def scoop_edit(change):
    def edited(text):
        manifest = json.loads(text)
        change(manifest)
        return json.dumps(manifest)
    return edited


# (what is wrong, file, change, words of the problem reported)
FAULTS = [
    ("the installer changed after the manifest", f"Quellox-{VERSION}-setup.exe", None, "InstallerSha256 is not that"),
    ("a zip changed after the manifest", f"Quellox-{VERSION}-win32.zip", None, "hash is not that"),
    ("a YAML file that does not parse", winget("installer."), lambda t: t + "Installers: [\n", "does not parse"),
    ("a required field missing", winget("locale.zh-CN."), sub(r"^Publisher:.*\n", ""), "no Publisher"),
    ("a machine-wide scope", winget("installer."), sub(r"^Scope: user", "Scope: machine"), "Scope 'machine'"),
    ("one architecture only", winget("installer."), sub(r"^  - Architecture: x86\n(    .*\n)+", ""),
     "not both x64 and x86"),
    ("an installer URL naming no file of dist/", winget("installer."), sub(r"setup\.exe", "setup2.exe"),
     "which is not in dist/"),
    ("another version", winget(""), sub(r"^PackageVersion: .*", 'PackageVersion: "3.02"'), "PackageVersion '3.02'"),
    ("a malformed hash", winget("installer."), sub(r"InstallerSha256: \w+", "InstallerSha256: 1234"), "malformed"),
    ("no en-US locale", winget("locale.en-US."), sub(r"^PackageLocale: en-US", "PackageLocale: de-DE"), "no en-US"),
    ("the scoop manifest does not parse", os.path.join("scoop", "quellox.json"), lambda t: t[:-3], "does not parse"),
    ("scoop without persist", os.path.join("scoop", "quellox.json"), scoop_edit(lambda m: m.pop("persist")),
     "persist"),
    ("a scoop extract_dir the zip lacks", os.path.join("scoop", "quellox.json"),
     scoop_edit(lambda m: m["architecture"]["64bit"].update(extract_dir="Quellox")), "is not in the zip"),
    ("scoop without a bin", os.path.join("scoop", "quellox.json"), scoop_edit(lambda m: m.pop("bin")), "no bin"),
]


class Manifests(unittest.TestCase):
    def test_the_written_manifests_pass_the_check(self):
        with tempfile.TemporaryDirectory() as dist:
            make_dist(dist)
            self.assertEqual(check_manifests.check(dist), [])
            self.assertEqual(sorted(os.listdir(os.path.join(dist, "winget"))),
                             ["Quellox.Quellox.installer.yaml", "Quellox.Quellox.locale.en-US.yaml",
                              "Quellox.Quellox.locale.zh-CN.yaml", "Quellox.Quellox.yaml"])

    def test_each_disagreement_with_dist_is_reported(self):
        for what, name, change, words in FAULTS:
            with self.subTest(what), tempfile.TemporaryDirectory() as dist:
                make_dist(dist)
                path = os.path.join(dist, name)
                if change is None:
                    with open(path, "ab") as file:
                        file.write(b"\0")
                else:
                    edit(path, change)
                problems = check_manifests.check(dist)
                self.assertTrue(any(words in p for p in problems), f"{what}: {problems}")


if __name__ == "__main__":
    unittest.main()
