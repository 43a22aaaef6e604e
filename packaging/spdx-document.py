#!/usr/bin/env python3
"""Writes the SPDX 2.3 document of a built release, DIST/Quiventhalmor-VERSION.spdx.json:

  spdx-document.py DIST VERSION STAGE COMMIT EPOCH [DOWNLOAD_URL]

It describes the two MSIs and the ZIP (packages, with their SHA-256), what they contain (both
exes and the licence as STAGE holds them, that is as they went into the packages), the
source (COMMIT) the exes were built from, and the libraries linked statically into each exe
as the Debian packages they came from (debian_components.py), with package URLs that
scanners read. "created" is EPOCH (SOURCE_DATE_EPOCH, the commit's time) and the document's
namespace follows from the packages' digests, so two builds of one commit write the same
bytes. DOWNLOAD_URL, where the packages are published, is NOASSERTION when not given. Run by
scripts/package.sh; the JSON comes from the json module. The exes' compilers are read from
build/mingw-ARCH/, the builds that made them.
"""

import json
import pathlib
import re
import sys
import urllib.parse
import uuid
from datetime import datetime, timezone

from debian_components import linked_components
from release_common import ARCHES, AUTHORS, COPYRIGHT, LICENSE_NAME, digest, msi_name, msi_properties, zip_name

SUPPLIER = f"Organization: {AUTHORS}"


def checksums(path):
    # SPDX 2.3, 8.4: a file's SHA1 is mandatory; SHA256 is what everything else here states.
    return [{"algorithm": name.upper(), "checksumValue": digest(path, name)} for name in ("sha1", "sha256")]


def compiler_of(arch):
    """The C++ compiler CMake found for the build that made the exe (the toolchain file names it)."""
    found = sorted(pathlib.Path(f"build/mingw-{arch}/CMakeFiles").glob("*/CMakeCXXCompiler.cmake"))
    if len(found) != 1:
        raise RuntimeError(f"build/mingw-{arch}: one CMakeFiles/*/CMakeCXXCompiler.cmake wanted, found {len(found)}")
    return re.search(r'^set\(CMAKE_CXX_COMPILER "([^"]+)"\)$', found[0].read_text(), re.MULTILINE).group(1)


def distro():
    fields = dict(line.split("=", 1) for line in pathlib.Path("/etc/os-release").read_text().splitlines() if "=" in line)
    return f"{fields.get('ID', 'debian').strip(chr(34))}-{fields.get('VERSION_ID', '').strip(chr(34))}"


def purl(package, facts):
    # A package URL escapes the "+" and ":" of Debian's names and versions.
    name, version = (urllib.parse.quote(text, safe="") for text in (package, facts["version"]))
    return f"pkg:deb/debian/{name}@{version}?arch={facts['architecture']}&distro={distro()}"


def release_package(spdx_id, path, purpose, summary, version, download_url):
    return {
        "SPDXID": spdx_id,
        "name": "Quiventhalmor",
        "versionInfo": version,
        "packageFileName": path.name,
        "supplier": SUPPLIER,
        "downloadLocation": f"{download_url}/{path.name}" if download_url else "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest(path)}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "MIT",
        "copyrightText": COPYRIGHT,
        "summary": summary,
        "primaryPackagePurpose": purpose,
    }


def component_package(arch, component, package, facts, files, licence):
    return {
        "SPDXID": f"SPDXRef-{component.key}-{arch}",
        "name": component.name,
        "versionInfo": facts["version"],
        "supplier": "Organization: Debian",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": licence or "NOASSERTION",
        "licenseComments": f"from /usr/share/doc/{package}/copyright" + (f": {component.note}" if component.note else ""),
        "copyrightText": "NOASSERTION",
        "sourceInfo": f"Debian package {package} {facts['version']} (source {facts['source']} "
        f"{facts['source_version']}), linked statically into {arch}/Quiventhalmor.exe from " + ", ".join(files),
        "primaryPackagePurpose": "LIBRARY",
        "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl", "referenceLocator": purl(package, facts)}],
    }


def file_entry(spdx_id, name, path, file_type, licence, comment):
    return {
        "SPDXID": spdx_id,
        "fileName": f"./{name}",
        "checksums": checksums(path),
        "fileTypes": [file_type],
        "licenseConcluded": licence,
        "copyrightText": COPYRIGHT,
        "comment": comment,
    }


def relation(a, kind, b):
    return {"spdxElementId": a, "relationshipType": kind, "relatedSpdxElement": b}


def source_package(commit):
    return {
        "SPDXID": "SPDXRef-source",
        "name": "Quiventhalmor source",
        "versionInfo": commit,
        "supplier": SUPPLIER,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "MIT",
        "copyrightText": COPYRIGHT,
        "sourceInfo": f"git commit {commit}",
        "primaryPackagePurpose": "SOURCE",
    }


def contents(dist, version, stage, download_url):
    """The packages and files of the release itself, and what contains what."""
    dist, stage = pathlib.Path(dist), pathlib.Path(stage)
    zip_path = dist / zip_name(version)
    packages = [release_package("SPDXRef-zip", zip_path, "ARCHIVE", "both exes, the licence and INSTALL.txt, "
                                "for installing by hand", version, download_url)]
    files = [file_entry("SPDXRef-license", LICENSE_NAME, stage / LICENSE_NAME, "TEXT", "MIT",
                        "the licence, in the ZIP and installed beside the exe by each MSI")]
    relations = [relation("SPDXRef-zip", "CONTAINS", "SPDXRef-license")]
    for arch in ARCHES:
        msi, exe = f"SPDXRef-msi-{arch}", f"SPDXRef-exe-{arch}"
        bits = "64" if arch == "x64" else "32"
        packages.append(release_package(msi, dist / msi_name(version, arch), "INSTALL",
                                        f"Windows Installer package for {bits}-bit Windows", version, download_url))
        files.append(file_entry(exe, f"{arch}/Quiventhalmor.exe", stage / arch / "Quiventhalmor.exe", "BINARY",
                                "NOASSERTION", f"the service's program for {bits}-bit Windows, in the ZIP and the {arch} MSI"))
        relations += [relation(msi, "CONTAINS", exe), relation(msi, "CONTAINS", "SPDXRef-license"),
                      relation("SPDXRef-zip", "CONTAINS", exe), relation(exe, "GENERATED_FROM", "SPDXRef-source")]
    return packages, files, relations


def linked(arch):
    packages = [component_package(arch, *found) for found in linked_components(compiler_of(arch))]
    return packages, [relation(f"SPDXRef-exe-{arch}", "STATIC_LINK", package["SPDXID"]) for package in packages]


def document(dist, version, stage, commit, epoch, download_url=""):
    release, files, relations = contents(dist, version, stage, download_url)
    described = [relation("SPDXRef-DOCUMENT", "DESCRIBES", package["SPDXID"]) for package in release]
    # The namespace is unique to these packages' bytes (signed or not) and the same for a rebuild.
    upgrade_code = uuid.UUID(msi_properties(pathlib.Path(dist) / msi_name(version, ARCHES[0]))["UpgradeCode"])
    sums = " ".join(package["checksums"][0]["checksumValue"] for package in release)
    packages = release + [source_package(commit)]
    for arch in ARCHES:
        more_packages, more_relations = linked(arch)
        packages += more_packages
        relations += more_relations
    created = datetime.fromtimestamp(int(epoch), timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"Quiventhalmor-{version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/Quiventhalmor-{version}-{uuid.uuid5(upgrade_code, 'SPDX ' + sums)}",
        "creationInfo": {"created": created, "creators": [SUPPLIER, "Tool: Quiventhalmor-scripts-package.sh"]},
        "packages": packages,
        "files": files,
        "relationships": described + relations,
    }


def main(dist, version, *rest):
    path = pathlib.Path(dist) / f"Quiventhalmor-{version}.spdx.json"
    text = json.dumps(document(dist, version, *rest), indent=2, ensure_ascii=True) + "\n"
    path.write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    if len(sys.argv) not in (6, 7):
        sys.exit("usage: spdx-document.py DIST VERSION STAGE COMMIT EPOCH [DOWNLOAD_URL]")
    main(*sys.argv[1:])
