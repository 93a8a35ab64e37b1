#!/usr/bin/env python3
"""scripts/release-settings: which update URLs and keys a release takes, with and without --dev."""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "release-settings")


def public_key_der(algorithm_args):
    with tempfile.TemporaryDirectory() as folder:
        private = os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "genpkey", *algorithm_args, "-out", private], check=True, capture_output=True)
        return subprocess.run(["openssl", "pkey", "-in", private, "-pubout", "-outform", "DER"], check=True,
                              capture_output=True).stdout


P256 = public_key_der(["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"])
P384 = public_key_der(["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"])
KEY = base64.b64encode(P256).decode()
OTHER_CURVE = base64.b64encode(P384).decode()
GOOD_URL = "https://updates.example.org/quellox/"


def run(*args):
    done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


class ReleaseSettings(unittest.TestCase):
    def test_refusals_name_the_reason_unless_a_test_release_is_asked_for(self):
        # (update URL, keys, reason in the refusal); each passes with --dev and says why it is a test.
        cases = [
            ("http://127.0.0.1:8765/", [], "not https://"),
            ("https://127.0.0.1/", [KEY], "loopback, private"),
            ("https://[::1]/", [KEY], "loopback, private"),
            ("https://10.1.2.3/q/", [KEY], "loopback, private"),
            ("https://172.20.0.5/", [KEY], "loopback, private"),
            ("https://192.168.1.10/", [KEY], "loopback, private"),
            ("https://169.254.0.9/", [KEY], "loopback, private"),
            ("https://[fd00::5]/", [KEY], "loopback, private"),
            ("https://[::ffff:192.168.0.1]/", [KEY], "loopback, private"),
            ("https://localhost:8443/", [KEY], "local name"),
            ("https://updates.localhost/", [KEY], "local name"),
            ("https://fileserver/", [KEY], "local name"),
            ("https://box.local/", [KEY], "local name"),
            ("http://updates.example.org/", [KEY], "not https://"),
            (GOOD_URL, [], "no trusted key"),
        ]
        for url, keys, reason in cases:
            with self.subTest(url=url, keys=len(keys)):
                key_args = [arg for key in keys for arg in ("--trusted-key", key)]
                code, out, err = run("--update-url", url, *key_args)
                self.assertEqual(code, 1)
                self.assertIn(reason, err)
                self.assertEqual(out, "")
                code, out, err = run("--dev", "--update-url", url, *key_args)
                self.assertEqual(code, 0, err)
                self.assertIn("test: ", out)
                self.assertIn(reason, out)

    def test_public_https_url_and_a_key_make_a_release_with_the_keys_fingerprint(self):
        code, out, err = run("--update-url", GOOD_URL, "--trusted-key", KEY)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(), [f"keys: {KEY}", "fingerprint: SHA256:" + hashlib.sha256(P256).hexdigest()])

    def test_a_key_is_read_from_its_pub_file_and_a_repeated_key_counts_once(self):
        with tempfile.NamedTemporaryFile("w", suffix=".pub", delete=False) as file:
            file.write(KEY + "\n")
        try:
            code, out, err = run("--update-url", GOOD_URL, "--trusted-key", file.name, "--trusted-key", KEY)
        finally:
            os.unlink(file.name)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[0], f"keys: {KEY}")
        self.assertEqual(sum(line.startswith("fingerprint:") for line in out.splitlines()), 1)

    def test_keys_in_one_list_as_the_cmake_setting_takes_them(self):
        second = base64.b64encode(public_key_der(["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"])).decode()
        code, out, err = run("--update-url", GOOD_URL, "--trusted-key", f"{KEY};{second}")
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[0], f"keys: {KEY} {second}")

    def test_what_cannot_work_is_refused_even_for_a_test_release(self):
        cases = [
            ([GOOD_URL.rstrip("/")], "must end with '/'"),
            (["ftp://example.org/"], "no http:// or https://"),
            ([GOOD_URL, "not base64!"], "no P-256 public key"),
            ([GOOD_URL, OTHER_CURVE], "no P-256 public key"),
            ([GOOD_URL, base64.b64encode(b"not a key").decode()], "no P-256 public key"),
        ]
        for given, reason in cases:
            with self.subTest(given=given):
                args = ["--update-url", given[0]] + [a for key in given[1:] for a in ("--trusted-key", key)]
                for dev in ([], ["--dev"]):
                    code, out, err = run(*dev, *args)
                    self.assertEqual(code, 1)
                    self.assertIn(reason, err)


if __name__ == "__main__":
    unittest.main()
