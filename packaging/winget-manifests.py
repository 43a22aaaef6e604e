#!/usr/bin/env python3
"""Writes the winget manifests of a built release into DIST/winget/VERSION/:

  winget-manifests.py DIST VERSION RELEASE_URL SOURCE_URL

the multi-file form of schema 1.28.0 (version, defaultLocale, installer), which is what the
community repository takes. Each MSI's SHA-256, product code, upgrade code, manufacturer and
product name are read from the built MSI itself, so the manifests say what was built, signed
or not. RELEASE_URL is the folder the MSIs are downloaded from, SOURCE_URL the web address of
the repository's files at this version (LICENSE and the guide are named under it). Run by
scripts/package.sh; the YAML comes from PyYAML, sorted as written here, so that two builds of
one commit give the same bytes.
"""

import pathlib
import sys

import yaml

from release_common import ARCHES, AUTHORS, COPYRIGHT, digest, msi_name, msi_properties

PACKAGE_ID = "Quiventhalmor.Quiventhalmor"
MANIFEST_VERSION = "1.28.0"
SHORT_DESCRIPTION = "Keeps Windows Update from restarting the computer on its own."
DESCRIPTION = (
    "Windows Update restarts a computer on its own after installing updates, but never while "
    "the present time lies inside the active hours. Quiventhalmor is a small Windows service "
    "that moves the active hours along with the clock: once a minute it sets their start to "
    "the present local hour and their end to twelve hours later, so that the present moment "
    "always lies inside them. It runs as LocalSystem, shows no window and has no "
    "configuration; Quiventhalmor.exe /status tells whether the protection holds, and the "
    "administrator's guide what active hours cannot prevent (policies, deadlines)."
)
TAGS = ["active-hours", "reboot", "restart", "service", "windows-update"]

# winget-pkgs, doc/manifest/schema/1.28.0/installer.md, ElevationRequirement:
# "elevationRequired — The installer always requires administrator privileges to complete
# (e.g., it writes to `Program Files`, modifies system registry keys, or installs a Windows
# service). If WinGet is running in a non-elevated context, it will launch the installer
# elevated via a UAC prompt." The MSI does all three (per machine, ALLUSERS=1), so winget is
# told to elevate it rather than leave that to a silent installer.
# InstallerSuccessCodes are the "non-zero installer success exit codes" (the schema refuses
# 0, which is success anyway). Microsoft, "MsiExec.exe and InstMsi.exe Error Messages": "The
# error codes ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_INITIATED, and ERROR_SUCCESS_REBOOT_REQUIRED
# are indicative of success", that is 0, 1641 and 3010. The MSI has no switch for another
# folder, and one of the user's choosing could fail the exe's location check: --location is
# marked unsupported.
COMMON_INSTALLER_FIELDS = {
    "Platform": ["Windows.Desktop"],
    "MinimumOSVersion": "10.0.0.0",
    "InstallerType": "wix",
    "Scope": "machine",
    "InstallerSwitches": {"Silent": "/qn /norestart", "SilentWithProgress": "/passive /norestart"},
    "UpgradeBehavior": "install",
    "ElevationRequirement": "elevationRequired",
    "InstallerSuccessCodes": [1641, 3010],
    "UnsupportedArguments": ["location"],
}


def identity(version):
    return {"PackageIdentifier": PACKAGE_ID, "PackageVersion": version}


def closing(manifest_type):
    return {"ManifestType": manifest_type, "ManifestVersion": MANIFEST_VERSION}


def installer(dist, version, arch, release_url):
    msi = pathlib.Path(dist) / msi_name(version, arch)
    properties = msi_properties(msi)
    return {
        "Architecture": arch,
        "InstallerUrl": f"{release_url}/{msi.name}",
        "InstallerSha256": digest(msi).upper(),
        "ProductCode": properties["ProductCode"],
        # The installer guide: the product code "should be placed both within the installer
        # and the AppsAndFeaturesEntries"; DisplayVersion is left out where it equals
        # PackageVersion.
        "AppsAndFeaturesEntries": [
            {
                "DisplayName": properties["ProductName"],
                "Publisher": properties["Manufacturer"],
                "ProductCode": properties["ProductCode"],
                "UpgradeCode": properties["UpgradeCode"],
            }
        ],
    }


def manifests(dist, version, release_url, source_url):
    properties = msi_properties(pathlib.Path(dist) / msi_name(version, ARCHES[0]))
    version_manifest = {**identity(version), "DefaultLocale": "en-US", **closing("version")}
    locale = {
        **identity(version),
        "PackageLocale": "en-US",
        "Publisher": properties["Manufacturer"],
        "Author": AUTHORS,
        "PackageName": properties["ProductName"],
        "License": "MIT",
        "LicenseUrl": f"{source_url}/LICENSE",
        "Copyright": COPYRIGHT,
        "ShortDescription": SHORT_DESCRIPTION,
        "Description": DESCRIPTION,
        "Moniker": "quiventhalmor",
        "Tags": TAGS,
        "Documentations": [
            {"DocumentLabel": "Administrator's guide", "DocumentUrl": f"{source_url}/docs/administrators.md"}
        ],
        **closing("defaultLocale"),
    }
    installers = [installer(dist, version, arch, release_url) for arch in ARCHES]
    installer_manifest = {**identity(version), **COMMON_INSTALLER_FIELDS, "Installers": installers, **closing("installer")}
    return {
        f"{PACKAGE_ID}.yaml": ("version", version_manifest),
        f"{PACKAGE_ID}.locale.en-US.yaml": ("defaultLocale", locale),
        f"{PACKAGE_ID}.installer.yaml": ("installer", installer_manifest),
    }


def write(path, schema_type, document):
    # The first line is the one the community repository's manifests carry: editors take the
    # schema from it.
    header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{schema_type}.{MANIFEST_VERSION}.schema.json\n\n"
    body = yaml.safe_dump(document, sort_keys=False, allow_unicode=False, width=4096)
    path.write_text(header + body, encoding="utf-8", newline="\n")


def main(dist, version, release_url, source_url):
    folder = pathlib.Path(dist) / "winget" / version
    folder.mkdir(parents=True, exist_ok=True)
    for name, (schema_type, document) in manifests(dist, version, release_url, source_url).items():
        write(folder / name, schema_type, document)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: winget-manifests.py DIST VERSION RELEASE_URL SOURCE_URL")
    main(*sys.argv[1:])
