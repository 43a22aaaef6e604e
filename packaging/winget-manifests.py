#!/usr/bin/env python3
"""Writes the winget manifests of a built release into DIST/winget/VERSION/:

  winget-manifests.py DIST VERSION RELEASE_URL SOURCE_URL EPOCH

the multi-file form (version, defaultLocale, installer) of the schema version the community
repository recommends today (winget-pkgs, doc/ValidationFailureGuide.md, Manifest-Version-
Deprecated: "The recommended schema version is 1.12.0 (1.10.0 is also accepted)"), though
winget-cli publishes a later one (1.28.0), which the repository takes only once enough clients
read it. Each MSI's SHA-256, product code, upgrade code,
manufacturer and product name are read from the built MSI itself, so the manifests say what
was built, signed or not. RELEASE_URL is the folder the MSIs are downloaded from, SOURCE_URL
the web address of the repository's files at this version (LICENSE, the guide and the
changelog are named under it; the project's home follows from it), EPOCH the commit's time,
whose date is the ReleaseDate. Run by scripts/package.sh; the YAML comes from PyYAML, sorted as
written here, so that two builds of one commit give the same bytes.
"""

import pathlib
import re
import sys
from datetime import datetime, timezone

import yaml

from release_common import ARCHES, AUTHORS, COPYRIGHT, digest, msi_name, msi_properties

PACKAGE_ID = "Quiventhalmor.Quiventhalmor"
MANIFEST_VERSION = "1.12.0"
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

# Only what winget does not do by itself. InstallerType msi: winget-pkgs' installer guide
# reserves "wix" for packages the WiX Toolset built, and its pipeline detects this one (made
# by msitools, no WiX table) as msi and reports a mismatch otherwise. For msi, winget already
# passes /quiet or /passive with /norestart and takes 0, 1641 and 3010 as success (and tells
# the user about the restart 3010 asks for, which listing it among InstallerSuccessCodes would
# hide), installs over an older version (UpgradeBehavior install) and needs Windows 10: none
# of these is restated.
# winget-pkgs, doc/manifest/schema/1.12.0/installer.md, ElevationRequirement:
# "elevationRequired - The installer always requires administrator privileges to complete
# (e.g., it writes to Program Files, modifies system registry keys, or installs a Windows
# service)." The MSI does all three (per machine, ALLUSERS=1), so winget is told to elevate
# it rather than leave that to a silent installer. The MSI has no switch for another folder,
# and one of the user's choosing could fail the exe's location check: --location is marked
# unsupported.
COMMON_INSTALLER_FIELDS = {
    "Platform": ["Windows.Desktop"],
    "InstallerType": "msi",
    "Scope": "machine",
    "ElevationRequirement": "elevationRequired",
    "UnsupportedArguments": ["location"],
}


def project_home(source_url):
    """The repository's home page: SOURCE_URL without the /blob/REF or /tree/REF a forge adds
    for one version's files; any other address is taken as the home itself."""
    return re.sub(r"/(blob|tree|src)/[^/]+$", "", source_url)


def publisher_home(home):
    """The owner's page above a forge's https://host/OWNER/REPO; the home itself otherwise."""
    match = re.match(r"^(https://[^/]+/[^/]+)/[^/]+$", home)
    return match.group(1) if match else home


def release_date(epoch):
    return datetime.fromtimestamp(int(epoch), timezone.utc).strftime("%Y-%m-%d")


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


def manifests(dist, version, release_url, source_url, epoch):
    properties = msi_properties(pathlib.Path(dist) / msi_name(version, ARCHES[0]))
    version_manifest = {**identity(version), "DefaultLocale": "en-US", **closing("version")}
    locale = {
        **identity(version),
        "PackageLocale": "en-US",
        "Publisher": properties["Manufacturer"],
        "PublisherUrl": publisher_home(project_home(source_url)),
        "Author": AUTHORS,
        "PackageName": properties["ProductName"],
        "PackageUrl": project_home(source_url),
        "License": "MIT",
        "LicenseUrl": f"{source_url}/LICENSE",
        "Copyright": COPYRIGHT,
        "ShortDescription": SHORT_DESCRIPTION,
        "Description": DESCRIPTION,
        "Moniker": "quiventhalmor",
        "Tags": TAGS,
        "ReleaseNotesUrl": f"{source_url}/CHANGELOG.md",
        "Documentations": [
            {"DocumentLabel": "Administrator's guide", "DocumentUrl": f"{source_url}/docs/administrators.md"}
        ],
        **closing("defaultLocale"),
    }
    installers = [installer(dist, version, arch, release_url) for arch in ARCHES]
    installer_manifest = {**identity(version), **COMMON_INSTALLER_FIELDS, "ReleaseDate": release_date(epoch),
                          "Installers": installers, **closing("installer")}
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


def main(dist, version, release_url, source_url, epoch):
    folder = pathlib.Path(dist) / "winget" / version
    folder.mkdir(parents=True, exist_ok=True)
    for name, (schema_type, document) in manifests(dist, version, release_url, source_url, epoch).items():
        write(folder / name, schema_type, document)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit("usage: winget-manifests.py DIST VERSION RELEASE_URL SOURCE_URL EPOCH")
    main(*sys.argv[1:])
