#!/usr/bin/env python3
"""Wraps an MSI as an Intune Win32 app (.intunewin), and opens one to check it:

  intunewin.py pack MSI OUT EPOCH    writes OUT from MSI, every time stamp EPOCH
  intunewin.py check IN MSI          exit 0 if IN holds MSI as Intune reads it, else each fault

The format, as the open re-implementations of Microsoft's Win32 Content Prep Tool describe it:
an outer ZIP with two entries,
  IntuneWinPackage/Contents/IntunePackage.intunewin
      HMAC-SHA256 (32 bytes) || IV (16 bytes) || AES-256-CBC (PKCS#7 padding) of an inner ZIP
      that holds the setup file; the HMAC covers IV || ciphertext, under its own key;
  IntuneWinPackage/Metadata/Detection.xml
      the setup file's name, the inner ZIP's size, the two keys, the IV, the MAC and the inner
      ZIP's SHA-256 (base64), and for an MSI its codes and properties (MsiInfo), which Intune
      fills its detection rule and install commands from.
Microsoft's tool draws the keys and the IV at random; here they follow from the inner ZIP's
SHA-256, so that the package is a pure function of the MSI. Nothing is lost by it: the keys
travel in Detection.xml beside the content, and Intune encrypts the content anew for
delivery to each device.
"""

import base64
import hashlib
import hmac
import io
import pathlib
import sys
import time
import zipfile
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from release_common import msi_properties, run

CONTENT_ENTRY = "IntuneWinPackage/Contents/IntunePackage.intunewin"
DETECTION_ENTRY = "IntuneWinPackage/Metadata/Detection.xml"
# Detection.xml's ToolVersion attribute, which names the packer; Intune reads the elements.
TOOL_VERSION = "1.8.6.0"
PROFILE = "ProfileVersion1"


def entry(name, epoch, compress):
    info = zipfile.ZipInfo(name, time.gmtime(max(int(epoch), 315532800))[:6])
    info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    info.external_attr = 0o644 << 16
    info.create_system = 0
    return info


def zip_of(entries, epoch):
    """A ZIP of (name, bytes, compress) with fixed times, modes and order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data, compress in entries:
            archive.writestr(entry(name, epoch, compress), data, compresslevel=9 if compress else None)
    return buffer.getvalue()


def derived(label, digest):
    return hashlib.sha256(b"Quiventhalmor intunewin " + label + b"\0" + digest).digest()


def encrypt(plain):
    digest = hashlib.sha256(plain).digest()
    key, mac_key, iv = derived(b"key", digest), derived(b"mac", digest), derived(b"iv", digest)[:16]
    padder = padding.PKCS7(128).padder()
    padded = padder.update(plain) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    cipher = encryptor.update(padded) + encryptor.finalize()
    mac = hmac.new(mac_key, iv + cipher, hashlib.sha256).digest()
    return mac + iv + cipher, {"key": key, "mac_key": mac_key, "iv": iv, "mac": mac, "digest": digest}


def summary_value(msi, pid):
    rows = run("msiinfo", "export", str(msi), "_SummaryInformation").replace("\r", "").splitlines()[3:]
    return dict(row.split("\t", 1) for row in rows if "\t" in row).get(str(pid), "")


def table_rows(msi, table):
    return [row for row in run("msiinfo", "export", str(msi), table).replace("\r", "").splitlines()[3:] if row]


def msi_info(msi):
    """MsiInfo as the MSI's own tables give it."""
    properties = msi_properties(msi)
    tables = set(run("msiinfo", "tables", str(msi)).split())
    sequence = {row.split("\t")[0] for row in table_rows(msi, "InstallExecuteSequence")}
    machine = properties.get("ALLUSERS") == "1"
    services = "ServiceInstall" in tables and bool(table_rows(msi, "ServiceInstall"))
    # Root 2 is HKEY_LOCAL_MACHINE.
    system_keys = "Registry" in tables and any(row.split("\t")[1] == "2" for row in table_rows(msi, "Registry"))
    system_folders = {"SystemFolder", "System64Folder", "WindowsFolder"}
    in_system = any(row.split("\t")[1] in system_folders for row in table_rows(msi, "Directory"))

    def flag(value):
        return "true" if value else "false"

    return [
        ("MsiProductCode", properties["ProductCode"]),
        ("MsiProductVersion", properties["ProductVersion"]),
        ("MsiPackageCode", summary_value(msi, 9)),
        ("MsiUpgradeCode", properties["UpgradeCode"]),
        ("MsiExecutionContext", "System" if machine else "User"),
        ("MsiRequiresLogon", "false"),
        ("MsiRequiresReboot", flag(sequence & {"ScheduleReboot", "ForceReboot"})),
        ("MsiIsMachineInstall", flag(machine)),
        ("MsiIsUserInstall", flag(not machine)),
        ("MsiIncludesServices", flag(services)),
        ("MsiIncludesODBCDataSource", flag("ODBCDataSource" in tables and table_rows(msi, "ODBCDataSource"))),
        ("MsiContainsSystemRegistryKeys", flag(system_keys)),
        ("MsiContainsSystemFolders", flag(in_system)),
        ("MsiPublisher", properties["Manufacturer"]),
    ]


def detection_xml(setup_name, size, keys, info):
    b64 = lambda data: base64.b64encode(data).decode("ascii")  # noqa: E731
    lines = [
        '<ApplicationInfo xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
        f'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" ToolVersion="{TOOL_VERSION}">',
        f"  <Name>{escape(setup_name)}</Name>",
        f"  <UnencryptedContentSize>{size}</UnencryptedContentSize>",
        "  <FileName>IntunePackage.intunewin</FileName>",
        f"  <SetupFile>{escape(setup_name)}</SetupFile>",
        "  <EncryptionInfo>",
        f"    <EncryptionKey>{b64(keys['key'])}</EncryptionKey>",
        f"    <MacKey>{b64(keys['mac_key'])}</MacKey>",
        f"    <InitializationVector>{b64(keys['iv'])}</InitializationVector>",
        f"    <Mac>{b64(keys['mac'])}</Mac>",
        f"    <ProfileIdentifier>{PROFILE}</ProfileIdentifier>",
        f"    <FileDigest>{b64(keys['digest'])}</FileDigest>",
        "    <FileDigestAlgorithm>SHA256</FileDigestAlgorithm>",
        "  </EncryptionInfo>",
        "  <MsiInfo>",
        *(f"    <{name}>{escape(value)}</{name}>" for name, value in info),
        "  </MsiInfo>",
        "</ApplicationInfo>",
    ]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def pack(msi, out, epoch):
    msi = pathlib.Path(msi)
    inner = zip_of([(msi.name, msi.read_bytes(), True)], epoch)
    content, keys = encrypt(inner)
    detection = detection_xml(msi.name, len(inner), keys, msi_info(msi))
    pathlib.Path(out).write_bytes(zip_of([(CONTENT_ENTRY, content, False), (DETECTION_ENTRY, detection, True)], epoch))
    return 0


def check(path, msi):
    """Each fault of the package against the MSI, as a line; none when it holds the MSI."""
    msi = pathlib.Path(msi)
    with zipfile.ZipFile(path) as outer:
        names = outer.namelist()
        if names != [CONTENT_ENTRY, DETECTION_ENTRY]:
            return [f"entries {names}, wanted {[CONTENT_ENTRY, DETECTION_ENTRY]}"]
        content, root = outer.read(CONTENT_ENTRY), ElementTree.fromstring(outer.read(DETECTION_ENTRY))
    faults = []
    text = lambda name: root.findtext(name) or ""  # noqa: E731
    raw = lambda name: base64.b64decode(text(f"EncryptionInfo/{name}"))  # noqa: E731
    mac, iv, cipher = content[:32], content[32:48], content[48:]
    if hmac.new(raw("MacKey"), iv + cipher, hashlib.sha256).digest() != mac:
        # Intune refuses such a package; what decrypting it would give proves nothing.
        return ["the HMAC-SHA256 under MacKey does not match the content's"]
    if raw("Mac") != mac:
        faults.append("Detection.xml's Mac is not the content's")
    if raw("InitializationVector") != iv:
        faults.append("Detection.xml's InitializationVector is not the content's")
    try:
        decryptor = Cipher(algorithms.AES(raw("EncryptionKey")), modes.CBC(iv)).decryptor()
        unpadder = padding.PKCS7(128).unpadder()
        plain = unpadder.update(decryptor.update(cipher) + decryptor.finalize()) + unpadder.finalize()
    except ValueError as error:
        return faults + [f"decryption failed: {error}"]
    if hashlib.sha256(plain).digest() != raw("FileDigest") or text("EncryptionInfo/FileDigestAlgorithm") != "SHA256":
        faults.append("the decrypted content's SHA-256 is not FileDigest")
    if text("UnencryptedContentSize") != str(len(plain)):
        faults.append(f"UnencryptedContentSize {text('UnencryptedContentSize')}, the content has {len(plain)} bytes")
    if text("EncryptionInfo/ProfileIdentifier") != PROFILE:
        faults.append("ProfileIdentifier is not " + PROFILE)
    try:
        with zipfile.ZipFile(io.BytesIO(plain)) as inner:
            if inner.namelist() != [msi.name]:
                faults.append(f"the inner ZIP holds {inner.namelist()}, wanted [{msi.name!r}]")
            elif inner.read(msi.name) != msi.read_bytes():
                faults.append(f"the inner ZIP's {msi.name} is not the MSI")
    except zipfile.BadZipFile as error:
        faults.append(f"the inner ZIP cannot be read: {error}")
    for name in ("Name", "SetupFile"):
        if text(name) != msi.name:
            faults.append(f"{name} is {text(name)!r}, wanted {msi.name!r}")
    for name, value in msi_info(msi):
        if text(f"MsiInfo/{name}") != value:
            faults.append(f"MsiInfo/{name} is {text(f'MsiInfo/{name}')!r}, the MSI says {value!r}")
    return faults


def main(command="", *args):
    if command == "pack" and len(args) == 3:
        return pack(*args)
    if command == "check" and len(args) == 2:
        faults = check(*args)
        for fault in faults:
            print(f"{args[0]}: {fault}")
        return 1 if faults else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
