"""The exe of a signed release: it starts under Wine, shows its icon, and
answers a second start, as the exe built does."""
import os
import shutil
import sys
import zipfile

from harness import BUILD, Zodado, check, reset_registry, scenario, wait_tray_clear

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import release_kit  # noqa: E402


@scenario
def signed_release_exe_starts_shows_its_icon_and_answers_a_second_start():
    work = os.path.join(BUILD, "check", "signed-start")
    shutil.rmtree(work, ignore_errors=True)
    certificates = release_kit.make_certificates(os.path.join(work, "certificates"))
    builds = release_kit.release_builds(BUILD)
    dist = os.path.join(work, "dist")
    done = release_kit.release(builds, dist, {"ZODADO_SIGN_PKCS12": certificates["pkcs12"],
                                              "ZODADO_SIGN_PASSWORD_FILE": certificates["password"]})
    check(done.returncode == 0, f"the signed release failed:\n{done.stdout}{done.stderr}")
    arch = release_kit.build_arch(BUILD)
    zip_name = next(name for name in os.listdir(dist) if name.endswith(f"-{arch}.zip"))
    folder = os.path.join(work, "unpacked")
    zipfile.ZipFile(os.path.join(dist, zip_name)).extractall(folder)
    exe = os.path.join(folder, "zodado.exe")
    verified = release_kit.run(["osslsigncode", "verify", "-CAfile", certificates["ca"], "-in", exe])
    check(verified.returncode == 0, f"the exe to start must be the signed one:\n{verified.stdout}")

    reset_registry()
    wait_tray_clear()
    first = Zodado(exe)
    try:
        first.wait_ready()
        check(first.icon_present(), "the signed exe must show its icon in the notification area")
        second = Zodado(exe)
        check(second.exit_code() == 0, "a second start of the signed exe must end with exit code 0")
        check(first.process.poll() is None, "the first must keep running after the second start")
        check(first.icon_present(), "the first must keep its icon")
    finally:
        first.stop()
    check(first.process.returncode == 0, "the signed exe must end with exit code 0 after WM_CLOSE")
