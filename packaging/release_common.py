"""What the release's metadata writers (winget-manifests.py, spdx-document.py) and their
test helper (inspect-release.py) share: digests, the MSI's own values, the names."""

import hashlib
import pathlib
import subprocess

ARCHES = ("x64", "x86")
AUTHORS = "The Quiventhalmor authors"
COPYRIGHT = f"Copyright (c) {AUTHORS}"
# The licence as the ZIP and the MSIs ship it: with Windows line ends, under a name that
# Windows opens in a text editor.
LICENSE_NAME = "LICENSE.txt"
# The licences of what is linked into the exes, beside it (packaging/third-party-notices.py).
NOTICES_NAME = "THIRD-PARTY-NOTICES.txt"
# How to install from the ZIP.
INSTALL_NAME = "INSTALL.txt"


def digest(path, algorithm="sha256"):
    return hashlib.new(algorithm, pathlib.Path(path).read_bytes()).hexdigest()


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def msi_properties(msi):
    """The Property table of a built MSI, as msiinfo exports it (three header rows)."""
    rows = run("msiinfo", "export", str(msi), "Property").replace("\r", "").splitlines()[3:]
    return dict(row.split("\t", 1) for row in rows if "\t" in row)


def msi_name(version, arch):
    return f"Quiventhalmor-{version}-{arch}.msi"


def intunewin_name(version, arch):
    return f"Quiventhalmor-{version}-{arch}.intunewin"


def zip_name(version):
    return f"Quiventhalmor-{version}.zip"
