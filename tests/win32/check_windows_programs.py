#!/usr/bin/python3
"""check_windows_programs.py VERSION ALLOW_LIST PROGRAM...: checks what the Windows loader
reads from each built program before any of its code runs, where Wine forgives what Windows
refuses.

For each PROGRAM (a PE file):
- its application manifest (RT_MANIFEST, ID 1) as the side-by-side loader parses it: the
  identity's version in four numeric parts equal to VERSION, a processorArchitecture that
  matches the file's machine, the dependency on common controls 6, and every setting in
  the namespace that defines it;
- its version resource: the fixed file and product version equal to VERSION;
- its icon, the first one, which Explorer shows, with images of 16 to 256 pixels;
- the system it asks for (subsystem and OS version in its header) no newer than Windows 7,
  and a subsystem version of exactly 6.1: Windows gives an image that asks for less than 6.0
  the legacy metrics of old systems (thinner window frames, wrong client sizes);
- every function it imports (directly or delay-loaded) listed in ALLOW_LIST, the functions
  Windows 7 SP1 exports under those names.

VERSION has up to four dot-separated parts; missing parts are 0. Prints one line per fault
and exits 1 when there is any, else prints a line per program and exits 0.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
VS_VERSION_INFO = 1
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD

MACHINES = {0x014C: "x86", 0x8664: "amd64", 0xAA64: "arm64"}
WINDOWS_7 = (6, 1)

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V2 = "urn:schemas-microsoft-com:asm.v2"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2011 = "http://schemas.microsoft.com/SMI/2011/WindowsSettings"
SETTINGS_2013 = "http://schemas.microsoft.com/SMI/2013/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
SETTINGS_2017 = "http://schemas.microsoft.com/SMI/2017/WindowsSettings"
SETTINGS_2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"
SETTINGS_2020 = "http://schemas.microsoft.com/SMI/2020/WindowsSettings"

# Each setting of <windowsSettings> is read only in the namespace of the Windows release that
# introduced it; in any other it is silently ignored.
SETTING_NAMESPACES = {
    "autoElevate": SETTINGS_2005,
    "disableTheming": SETTINGS_2005,
    "dpiAware": SETTINGS_2005,
    "disableWindowFiltering": SETTINGS_2011,
    "printerDriverIsolation": SETTINGS_2011,
    "highResolutionScrollingAware": SETTINGS_2013,
    "ultraHighResolutionScrollingAware": SETTINGS_2013,
    "dpiAwareness": SETTINGS_2016,
    "longPathAware": SETTINGS_2016,
    "gdiScaling": SETTINGS_2017,
    "activeCodePage": SETTINGS_2019,
    "heapType": SETTINGS_2020,
}
SETTING_VALUES = {
    "dpiAware": {"true", "false", "true/pm", "per monitor"},
    "longPathAware": {"true", "false"},
    "gdiScaling": {"true", "false"},
}
DPI_AWARENESS_VALUES = {"permonitorv2", "permonitor", "system", "unaware"}

# The supportedOS IDs Windows knows: Vista, 7, 8, 8.1, 10 and later.
SUPPORTED_OS_IDS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
WINDOWS_7_OS_ID = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"

# An assembly version: four decimal parts of 16 bits, nothing around them.
VERSION_PATTERN = re.compile(r"^(\d{1,5})\.(\d{1,5})\.(\d{1,5})\.(\d{1,5})$")


class Malformed(Exception):
    """A structure of the file that does not hold."""


class PeImage:
    """The parts of a PE file the loader reads first: headers, imports and resources."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Malformed("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise Malformed("no PE signature")
        self.machine, section_count = struct.unpack_from("<HH", data, pe + 4)
        optional_size = self.u16(pe + 20)
        optional = pe + 24
        magic = self.u16(optional)
        if magic not in (0x10B, 0x20B):
            raise Malformed("unknown optional header")
        self.pe32_plus = magic == 0x20B
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = optional + (112 if self.pe32_plus else 96)
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(min(count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_offset,
                                  raw_size))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for virtual_address, extent, raw_offset, raw_size in self.sections:
            if virtual_address <= rva < virtual_address + extent:
                if rva - virtual_address >= raw_size:
                    raise Malformed(f"RVA {rva:#x} has no data in the file")
                return raw_offset + rva - virtual_address
        raise Malformed(f"RVA {rva:#x} is in no section")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def ascii_at(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """(DLL, function) for every import, the function as "#ordinal" when by ordinal."""
        found = []
        thunk_size = 8 if self.pe32_plus else 4
        ordinal_flag = 1 << (thunk_size * 8 - 1)

        def names(dll, thunks_rva):
            at = self.offset(thunks_rva)
            while True:
                thunk = int.from_bytes(self.data[at:at + thunk_size], "little")
                if thunk == 0:
                    return
                if thunk & ordinal_flag:
                    found.append((dll, f"#{thunk & 0xFFFF}"))
                else:
                    found.append((dll, self.ascii_at((thunk & 0x7FFFFFFF) + 2)))
                at += thunk_size

        rva, _ = self.directory(1)
        while rva:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data,
                                                                 self.offset(rva))
            if name == 0:
                break
            names(self.ascii_at(name).lower(), lookup or first_thunk)
            rva += 20
        rva, _ = self.directory(13)  # delay-loaded
        while rva:
            fields = struct.unpack_from("<8I", self.data, self.offset(rva))
            if fields[1] == 0:
                break
            names(self.ascii_at(fields[1]).lower(), fields[4])
            rva += 32
        return found

    def resource(self, type_id, name_id):
        """The data of resource type_id/name_id in its first language, or None."""
        root, _ = self.directory(2)
        if root == 0:
            return None

        def entries(directory):
            at = self.offset(root + directory)
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            return [struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                    for i in range(named + ids)]

        def child(directory, wanted):
            for name, target in entries(directory):
                if wanted is None or name == wanted:
                    if not target & 0x80000000:
                        raise Malformed("a resource directory entry that is no directory")
                    return target & 0x7FFFFFFF
            return None

        names = child(0, type_id)
        languages = child(names, name_id) if names is not None else None
        if languages is None:
            return None
        language = entries(languages)
        if not language or language[0][1] & 0x80000000:
            raise Malformed("a resource without data")
        data_rva, size = struct.unpack_from("<II", self.data,
                                            self.offset(root + language[0][1]))
        start = self.offset(data_rva)
        return self.data[start:start + size]


def fixed_versions(block):
    """The file and product versions of a VS_VERSIONINFO block, four parts each."""
    value_length = struct.unpack_from("<H", block, 2)[0]
    key_end = 6
    while block[key_end:key_end + 2] != b"\0\0":
        if key_end + 2 > len(block):
            raise Malformed("the version resource's key runs off its end")
        key_end += 2
    key = block[6:key_end].decode("utf-16-le")
    start = (key_end + 2 + 3) & ~3
    if key != "VS_VERSION_INFO" or value_length != 52:
        raise Malformed("the version resource's root is no VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from(
        "<6I", block, start)
    if signature != FIXED_FILE_INFO_SIGNATURE:
        raise Malformed("the fixed version's signature is wrong")

    def parts(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return parts(file_ms, file_ls), parts(product_ms, product_ls)


def check_version_text(text, what, faults, expected=None):
    match = VERSION_PATTERN.match(text or "")
    if not match or any(int(part) > 0xFFFF for part in match.groups()):
        faults.append(f"{what}: version {text!r} is not four numeric parts")
    elif expected is not None and tuple(int(part) for part in match.groups()) != expected:
        faults.append(f"{what}: version {text} is not {'.'.join(map(str, expected))}")


def check_identity(element, what, faults, expected_version, architecture):
    if element.get("type") != "win32":
        faults.append(f"{what}: type {element.get('type')!r} is not win32")
    if not element.get("name"):
        faults.append(f"{what}: no name")
    check_version_text(element.get("version"), what, faults, expected_version)
    if element.get("processorArchitecture") not in architecture:
        faults.append(f"{what}: processorArchitecture {element.get('processorArchitecture')!r}"
                      f" is not one of {sorted(architecture)}")


def check_manifest(text, architecture, version, faults):
    """Checks the manifest's XML as Windows' side-by-side loader reads it."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        faults.append(f"manifest: not well-formed XML ({error})")
        return
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        faults.append("manifest: the root is not <assembly manifestVersion=\"1.0\"> of asm.v1")
        return
    # The loader refuses elements of its own namespace that it does not know.
    known_v1 = {"assembly", "assemblyIdentity", "description", "dependency", "dependentAssembly",
                "trustInfo", "compatibility", "application", "file"}
    for element in root.iter():
        if element.tag.startswith(f"{{{ASM_V1}}}") and element.tag.split("}")[1] not in known_v1:
            faults.append(f"manifest: unknown element {element.tag}")

    identities = root.findall(f"{{{ASM_V1}}}assemblyIdentity")
    if len(identities) != 1:
        faults.append(f"manifest: {len(identities)} assemblyIdentity elements, not one")
    else:
        check_identity(identities[0], "manifest's assemblyIdentity", faults, version,
                       {architecture})

    controls = [identity for identity in root.iterfind(
        f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/{{{ASM_V1}}}assemblyIdentity")
        if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if len(controls) != 1:
        faults.append("manifest: no single dependency on Microsoft.Windows.Common-Controls")
    else:
        check_identity(controls[0], "common controls dependency", faults, (6, 0, 0, 0),
                       {"*", architecture})
        if controls[0].get("publicKeyToken") != "6595b64144ccf1df":
            faults.append("common controls dependency: wrong publicKeyToken")
        if controls[0].get("language") != "*":
            faults.append("common controls dependency: language is not *")

    for trust in root.findall(f"{{{ASM_V1}}}trustInfo"):
        faults.append("manifest: trustInfo in the asm.v1 namespace (asm.v2 or asm.v3 expected)")
    for namespace in (ASM_V2, ASM_V3):
        for level in root.iterfind(f"{{{namespace}}}trustInfo/{{{namespace}}}security/"
                                   f"{{{namespace}}}requestedPrivileges/"
                                   f"{{{namespace}}}requestedExecutionLevel"):
            if level.get("level") not in ("asInvoker", "highestAvailable",
                                          "requireAdministrator"):
                faults.append(f"manifest: execution level {level.get('level')!r}")
            if level.get("uiAccess", "false") not in ("true", "false"):
                faults.append(f"manifest: uiAccess {level.get('uiAccess')!r}")

    supported = [os.get("Id") for os in root.iterfind(
        f"{{{COMPATIBILITY}}}compatibility/{{{COMPATIBILITY}}}application/"
        f"{{{COMPATIBILITY}}}supportedOS")]
    for os_id in supported:
        if os_id not in SUPPORTED_OS_IDS:
            faults.append(f"manifest: unknown supportedOS Id {os_id}")
    if WINDOWS_7_OS_ID not in supported:
        faults.append("manifest: Windows 7 is not among the supported systems")

    settings = root.findall(f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings")
    if root.findall(f"{{{ASM_V1}}}application"):
        faults.append("manifest: <application> in the asm.v1 namespace (asm.v3 expected)")
    for group in settings:
        for setting in group:
            namespace, _, name = setting.tag[1:].partition("}")
            if name not in SETTING_NAMESPACES:
                faults.append(f"manifest: unknown setting {setting.tag}")
                continue
            if namespace != SETTING_NAMESPACES[name]:
                faults.append(f"manifest: setting {name} in {namespace}, which Windows ignores"
                              f" ({SETTING_NAMESPACES[name]} expected)")
            value = (setting.text or "").strip()
            if name in SETTING_VALUES and value.lower() not in SETTING_VALUES[name]:
                faults.append(f"manifest: setting {name} has the value {value!r}")
            if name == "dpiAwareness" and not all(
                    part.strip().lower() in DPI_AWARENESS_VALUES for part in value.split(",")):
                faults.append(f"manifest: setting dpiAwareness has the value {value!r}")


def read_allow_list(path):
    allowed = set()
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                dll, function = line.split()
                allowed.add((dll.lower(), function))
    return allowed


def check_program(path, version, allowed):
    faults = []
    with open(path, "rb") as file:
        image = PeImage(file.read())
    architecture = MACHINES.get(image.machine)
    if architecture is None:
        return [f"unknown machine {image.machine:#x}"]

    manifest = image.resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID)
    if manifest is None:
        faults.append("no application manifest (RT_MANIFEST 1)")
    else:
        check_manifest(manifest, architecture, version, faults)

    group = image.resource(RT_GROUP_ICON, 1)
    if group is None:
        faults.append("no icon (RT_GROUP_ICON 1), which Explorer shows for the program")
    else:
        # GRPICONDIR, then an entry of 14 bytes per image; a width of 0 stands for 256.
        count = struct.unpack_from("<H", group, 4)[0]
        widths = {group[6 + 14 * i] or 256 for i in range(count)}
        if not {16, 32, 48, 256} <= widths:
            faults.append(f"the icon has images {sorted(widths)} wide, not 16, 32, 48 and 256"
                          " (Explorer's large views take the 256-pixel one)")

    block = image.resource(RT_VERSION, VS_VERSION_INFO)
    if block is None:
        faults.append("no version resource")
    else:
        file_version, product_version = fixed_versions(block)
        for what, parts in (("file version", file_version),
                            ("product version", product_version)):
            if parts != version:
                faults.append(f"{what} {'.'.join(map(str, parts))} is not "
                              f"{'.'.join(map(str, version))}")

    for what, asked in (("OS version", image.os_version),
                        ("subsystem version", image.subsystem_version)):
        if tuple(asked) > WINDOWS_7:
            faults.append(f"{what} {asked[0]}.{asked[1]} is newer than Windows 7's 6.1")
    if tuple(image.subsystem_version) < WINDOWS_7:
        faults.append(f"subsystem version {image.subsystem_version[0]}."
                      f"{image.subsystem_version[1]} is older than Windows 7's 6.1, which "
                      "gives the program the legacy frame metrics")

    for dll, function in sorted(set(image.imports())):
        if (dll, function) not in allowed:
            faults.append(f"imports {dll} {function}, which is not on the Windows 7 list")
    return faults


def main(arguments):
    if len(arguments) < 3:
        print(__doc__.split("\n", 1)[0], file=sys.stderr)
        return 2
    parts = [int(part) for part in arguments[0].split(".")]
    version = tuple(parts + [0] * (4 - len(parts)))
    allowed = read_allow_list(arguments[1])
    failed = False
    for path in arguments[2:]:
        try:
            faults = check_program(path, version, allowed)
        except (Malformed, struct.error, ValueError, IndexError) as error:
            faults = [f"cannot be read as a PE file: {error}"]
        for fault in faults:
            print(f"{path}: {fault}")
        failed = failed or bool(faults)
        if not faults:
            print(f"{path}: manifest, version {'.'.join(map(str, version))} and imports"
                  " as Windows 7 and later need them")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
