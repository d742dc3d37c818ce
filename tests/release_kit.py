"""What the release tests share: a throw-away certificate authority and
code-signing certificate made with openssl, a release made by
scripts/release.sh from the builds the suite already has, and a reader of the
PE fields the tests look at (the machine, the version resource)."""
import os
import struct
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RELEASE = os.path.join(ROOT, "scripts", "release.sh")
PASSWORD = "throw-away pass phrase 7x!"  # a password that would stand out in any output
MACHINES = {0x8664: "win64", 0x14C: "win32"}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


CODE_SIGNING = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
TIME_STAMPING = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"
# openssl ca, for certificates dated as a test needs.
CA_CONFIG = """[ca]
default_ca = throwaway
[throwaway]
database = {folder}/index.txt
new_certs_dir = {folder}
serial = {folder}/serial
default_md = sha256
policy = named
unique_subject = no
[named]
commonName = supplied
"""
NOBODY = 65534  # the unprivileged user and group of a bare Debian root


def openssl(*args):
    done = run(["openssl", *args])
    if done.returncode != 0:
        raise AssertionError(f"openssl {' '.join(args)} failed: {done.stderr}")


def make_certificates(folder):
    """A CA and a code-signing certificate it issued, packed with its key and
    the CA as PKCS#12 under PASSWORD; returns {"ca": pem, "pkcs12": p12,
    "password": file, "folder": folder}, which issue() takes for others."""
    os.makedirs(folder, exist_ok=True)
    path = {name: os.path.join(folder, name) for name in ("ca.key", "ca.pem", "signer.key", "signer.csr", "password")}
    with open(path["password"], "w") as file:
        file.write(PASSWORD + "\n")
    with open(os.path.join(folder, "ca.cnf"), "w") as file:
        file.write(CA_CONFIG.format(folder=folder))
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as file:
        file.write("01\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path["ca.key"], "-out", path["ca.pem"],
            "-days", "3", "-subj", "/CN=Zodado throw-away CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path["signer.key"], "-out", path["signer.csr"],
            "-subj", "/CN=Zodado throw-away signer")
    certificates = {"ca": path["ca.pem"], "password": path["password"], "folder": folder}
    certificates["pkcs12"] = issue(certificates, "signer")["pkcs12"]
    return certificates


def issue(certificates, name, extensions=CODE_SIGNING, days=(0, 2), chain=True):
    """A certificate of the signer's key from the throw-away CA, with these
    extensions, valid from days[0] to days[1] days from now, packed as
    PKCS#12 under PASSWORD with the CA (chain) or alone; returns {"pem",
    "key", "pkcs12"}."""
    folder = certificates["folder"]
    path = {kind: os.path.join(folder, f"{name}.{kind}") for kind in ("ext", "pem", "p12")}
    with open(path["ext"], "w") as file:
        file.write(extensions)
    stamp = lambda offset: time.strftime("%Y%m%d%H%M%SZ", time.gmtime(time.time() + offset * 86400))
    openssl("ca", "-batch", "-notext", "-config", os.path.join(folder, "ca.cnf"), "-cert", certificates["ca"],
            "-keyfile", os.path.join(folder, "ca.key"), "-in", os.path.join(folder, "signer.csr"),
            "-startdate", stamp(days[0]), "-enddate", stamp(days[1]), "-extfile", path["ext"], "-out", path["pem"])
    key = os.path.join(folder, "signer.key")
    openssl("pkcs12", "-export", "-inkey", key, "-in", path["pem"], *(["-certfile", certificates["ca"]] if chain else []),
            "-out", path["p12"], "-passout", "file:" + certificates["password"])
    return {"pem": path["pem"], "key": key, "pkcs12": path["p12"]}


def machine(data):
    """The PE machine field of an exe's bytes."""
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        raise AssertionError("not a PE file")
    return struct.unpack_from("<H", data, offset + 4)[0]


def build_arch(build):
    """win64 or win32: what the zodado.exe of a build directory was built for."""
    with open(os.path.join(build, "zodado.exe"), "rb") as exe:
        return MACHINES[machine(exe.read(4096))]


def release_builds(build):
    """The win64 and the win32 build directory for a release from `build`: the
    other architecture's build beside it when the suite has one
    (build/win64 and build/win32), else a build of its own under build/check
    that release.sh configures and builds the first time."""
    arch = build_arch(build)
    other = "win32" if arch == "win64" else "win64"
    parent, name = os.path.split(os.path.abspath(build))
    sibling = os.path.join(parent, other)
    if name != arch or not os.path.exists(os.path.join(sibling, "CMakeCache.txt")):
        sibling = os.path.join(os.path.abspath(build), "check", "release-" + other)
    builds = {arch: os.path.abspath(build), other: sibling}
    return builds["win64"], builds["win32"]


def release(builds, dist, env=None, path_prefix=None, nobody=False, umask=-1):
    """Runs scripts/release.sh on these builds into dist, with only the given
    release variables set, under this umask, as root or as user and group
    NOBODY (in no other group, with no capability); returns the completed
    process."""
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("ZODADO_SIGN_", "ZODADO_RELEASE_", "ZODADO_HOMEPAGE"))}
    environment.update(env or {})
    if path_prefix:
        environment["PATH"] = path_prefix + os.pathsep + environment["PATH"]
    command = ["bash", RELEASE, "--builds", *builds, "--dist", dist]
    if not nobody:
        return run(command, env=environment, timeout=600, umask=umask)
    command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", *command]
    # A folder above ROOT that others may not enter (a clone in /root, which
    # is 0700) is covered, in a mount namespace of this run's own, by an empty
    # 0755 one that holds ROOT alone, at the same path.
    closed = next((folder for folder in ancestors(ROOT) if not os.stat(folder).st_mode & 0o001), None)
    if closed is None:
        return run(command, env=environment, timeout=600, umask=umask)
    stash = tempfile.mkdtemp()
    try:
        return run(["unshare", "--mount", "--propagation", propagation(), "--", "sh", "-c", REACHABLE, "sh",
                    ROOT, stash, closed, *command], env=environment, timeout=600, umask=umask)
    finally:
        os.rmdir(stash)


def propagation():
    """How the mount namespace keeps its mounts to itself: every mount made
    private in it; or, in a chroot, where "/" is no mount point and that
    fails, mounts left as they are, when none is shared with another
    namespace (this process's nor the machine's first process's)."""
    if run(["unshare", "--mount", "--propagation", "private", "true"]).returncode == 0:
        return "private"
    for listing in ("/proc/self/mountinfo", "/proc/1/mountinfo"):
        with open(listing) as file:
            if " shared:" in file.read():
                raise AssertionError(f"a mount in {listing} is shared: a clone under a folder others may not enter "
                                     "cannot be reached by another user here without changing the machine's mounts")
    return "unchanged"


# The commands that make ROOT reachable (ROOT STASH CLOSED COMMAND...): ROOT
# bound to STASH, a 0755 tmpfs over CLOSED, the folders down to ROOT made in
# it, ROOT bound there again, and COMMAND run under the umask it was given.
REACHABLE = """set -e
given=$(umask)
umask 022
mount --bind "$1" "$2"
mount -t tmpfs -o mode=0755 tmpfs "$3"
mkdir -p "$1"
mount --bind "$2" "$1"
umount "$2"
umask "$given"
shift 3
exec "$@"
"""


def ancestors(path):
    """The folders above path, from the top."""
    parent = os.path.dirname(path)
    return [] if parent == path else ancestors(parent) + [parent]


def _sections(data):
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H12xH", data, offset + 6)
    table = offset + 24 + optional_size
    sections = []
    for index in range(count):
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * index + 8)
        sections.append((address, max(virtual_size, raw_size), raw))
    magic = struct.unpack_from("<H", data, offset + 24)[0]
    directories = offset + 24 + (96 if magic == 0x10B else 112)
    return sections, directories


def _file_offset(sections, rva):
    for address, size, raw in sections:
        if address <= rva < address + size:
            return raw + rva - address
    raise AssertionError(f"RVA {rva:#x} is in no section")


def version_resource(data):
    """The version resource as Windows' VerQueryValue reads it, from the
    resource directory the PE header names: (file version, product version)
    from VS_FIXEDFILEINFO as dotted text, and the StringFileInfo strings."""
    sections, directories = _sections(data)
    rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)  # the resource table
    base = _file_offset(sections, rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            yield name, target

    node = next(target for name, target in entries(0) if name == 16) & 0x7FFFFFFF  # RT_VERSION
    while True:  # the first name, then the first language
        target = next(iter(entries(node)))[1]
        if not target & 0x80000000:
            break
        node = target & 0x7FFFFFFF
    data_rva, size = struct.unpack_from("<II", data, base + target)
    block = data[_file_offset(sections, data_rva):][:size]

    def parse(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = block.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        value = block[value_at:value_at + value_bytes]
        children, child = [], (value_at + value_bytes + 3) & ~3
        while child < at + length:
            children.append(parse(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, (value.decode("utf-16-le").rstrip("\0") if kind == 1 else value), children, length

    key, fixed, children, _ = parse(0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        raise AssertionError("no VS_VERSION_INFO with a fixed file info")
    ms, ls, pms, pls = struct.unpack_from("<IIII", fixed, 8)
    dotted = lambda high, low: f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, entries_, _ in tables:
                strings.update({name: value for name, value, _, _ in entries_})
    return dotted(ms, ls), dotted(pms, pls), strings
