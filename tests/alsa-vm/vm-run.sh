#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# vm-run.sh [OPTIONS] -- COMMAND...
# Runs COMMAND as root in a throw-away virtual machine that has what these machines lack: kernel
# sound (the ALSA sequencer, raw MIDI, snd-usb-audio) and USB gadgets on the kernel's dummy host
# controller. Prints COMMAND's output as it comes and exits with COMMAND's status: 124 when the
# time limit ran out, 125 when the VM could not run it.
#
# The VM boots this machine's own Debian kernel (/boot/vmlinuz-VERSION, linux-image-amd64) in
# qemu-system-x86 with software emulation (no KVM here) and a small busybox initramfs. It sees the
# host's / read-only (virtio-9p) under a tmpfs overlay, so every path is the same as outside and
# everything is writable, and all of it is thrown away at power-off. The work folder is shared
# writable at its own path: run folders (command, output, status, console) and the initramfs live
# there, and so can whatever COMMAND leaves for the host.
#
# Options:
#   --work DIR        writable folder shared with the VM (required)
#   --modules LIST    kernel modules loaded before COMMAND, ";"-separated, each with its
#                     parameters ("snd-seq-dummy;dummy_hcd num=4"); snd-seq always
#   --env NAME=VALUE  a variable for COMMAND (repeatable); TESSELER_*, QT_* and GTEST_* of the
#                     caller's environment are passed on too
#   --timeout SECONDS the VM's time limit (default 900)
#   --memory MIB      (default 1024)
# Prints "vm-run: boot S s, command S s, total S s" on stderr at the end (guest uptime when
# COMMAND started, COMMAND's own time, and the whole run as the host saw it).
# Needs qemu-system-x86, linux-image-amd64, busybox-static, kmod and cpio; udev inside the VM.
set -euo pipefail

work=
modules=
variables=()
timeout=900
memory=1024
while (($#)); do
    case $1 in
    --work) work=$2; shift 2 ;;
    --modules) modules=$2; shift 2 ;;
    --env) variables+=("$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "vm-run: unknown option $1" >&2; exit 125 ;;
    esac
done
if [ -z "$work" ] || (($# == 0)); then
    echo "usage: vm-run.sh --work DIR [--modules LIST] [--env NAME=VALUE]... -- COMMAND..." >&2
    exit 125
fi

kernel_version=$(ls /lib/modules 2>/dev/null | sort -V | tail -n 1)
kernel=/boot/vmlinuz-$kernel_version
missing() { echo "vm-run: $1 is missing (scripts/install-deps.sh installs it)" >&2; exit 125; }
[ -n "$kernel_version" ] && [ -r "$kernel" ] || missing "Debian's kernel (linux-image-amd64)"
command -v qemu-system-x86_64 >/dev/null || missing qemu-system-x86_64
[ -x /bin/busybox ] && grep -qx switch_root <<<"$(/bin/busybox --list)" || missing "busybox (busybox-static)"
command -v cpio >/dev/null || missing cpio
command -v modprobe >/dev/null || missing "modprobe (kmod)"

mkdir -p "$work"
work=$(cd "$work" && pwd)

# The initramfs only mounts the host and hands over; it is made once per kernel and version of
# this script.
script_hash=$(sha1sum "$0" | cut -c1-12)
initramfs=$work/initramfs-$kernel_version-$script_hash.cpio.gz
make_initramfs() {
    local root
    root=$(mktemp -d)
    mkdir -p "$root"/{bin,dev,proc,sys,lower,upper,root,modules}
    cp /bin/busybox "$root/bin/busybox"
    # virtio-9p and overlayfs are modules in Debian's kernel; their dependencies come first.
    local module line
    for module in virtio_pci 9pnet_virtio 9p overlay; do
        while read -r line; do
            set -- $line
            [ "$1" = insmod ] || continue
            local file=$2 name
            name=$(basename "$file")
            name=${name%%.ko*}
            [ -e "$root/modules/$name.ko" ] && continue
            case $file in
            *.ko) cp "$file" "$root/modules/$name.ko" ;;
            *.ko.xz) xz -dc "$file" >"$root/modules/$name.ko" ;;
            *.ko.zst) zstd -dcq "$file" >"$root/modules/$name.ko" ;;
            esac
            echo "$name" >>"$root/modules/order"
        done < <(modprobe -S "$kernel_version" --show-depends "$module")
    done
    cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
fail() { echo "vm-init: $*" >/dev/console; poweroff -f; }
for m in $(cat /modules/order); do insmod "/modules/$m.ko" || fail "insmod $m"; done
argument() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" /proc/cmdline; }
work=$(argument vmwork)
run=$(argument vmrun)
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=524288,cache=loose host /lower || fail "mount host"
mount -t tmpfs -o size=1g tmpfs /upper && mkdir -p /upper/data /upper/scratch
mount -t overlay overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/scratch /root ||
    fail "overlay"
mkdir -p "/root$work"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 work "/root$work" || fail "mount work"
for m in proc sys dev; do mount --move "/$m" "/root/$m"; done
exec switch_root /root /bin/sh "$work/runs/$run/inside"
EOF
    chmod +x "$root/init"
    (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$initramfs.partial"
    mv "$initramfs.partial" "$initramfs"
    rm -rf "$root"
}
[ -s "$initramfs" ] || make_initramfs

run_id=$(date +%Y%m%d-%H%M%S)-$$
run=$work/runs/$run_id
mkdir -p "$run"
: >"$run/output"
printf '%s' "$modules" >"$run/modules"
{
    printf 'cd %q\n' "$PWD"
    while read -r name; do
        printf 'export %s=%q\n' "$name" "${!name}"
    done < <(compgen -e | grep -E '^(TESSELER_|QT_|GTEST_)' || true)
    for variable in "${variables[@]}"; do printf 'export %q\n' "$variable"; done
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$run/command"

# Stage two runs on the overlay as the VM's only process: devices, udev for libudev's events,
# the modules, then COMMAND. Every module is loaded here; the kernel's own module requests are
# refused from then on: a sequencer device without a driver (a USB gadget's own end, left
# unbound on purpose) makes the kernel ask for one on every sequencer query, 0.3 to 0.7 s each
# under emulation.
cat >"$run/inside" <<EOF
#!/bin/sh
run=$run
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
export XDG_RUNTIME_DIR=/run/user/0
mount -t tmpfs tmpfs /run && mkdir -p /run/user/0 && chmod 700 /run/user/0
mkdir -p /dev/shm /dev/pts && mount -t tmpfs tmpfs /dev/shm && mount -t devpts devpts /dev/pts
ln -sf /proc/self/fd /dev/fd
hostname alsa-vm
modprobe snd-seq 2>>"\$run/output"
IFS=';'
for entry in \$(cat "\$run/modules"); do
    IFS=' '
    [ -n "\$entry" ] && modprobe \$entry 2>>"\$run/output"
    IFS=';'
done
unset IFS
grep -qw configfs /proc/filesystems && mount -t configfs configfs /sys/kernel/config
echo "" >/proc/sys/kernel/modprobe
/lib/systemd/systemd-udevd --daemon 2>>"\$run/output"
echo "\$(cut -d' ' -f1 /proc/uptime)" >"\$run/started"
/bin/bash "\$run/command" >>"\$run/output" 2>&1 </dev/null
echo \$? >"\$run/status.partial" && mv "\$run/status.partial" "\$run/status"
echo "\$(cut -d' ' -f1 /proc/uptime)" >"\$run/ended"
sync
/bin/busybox poweroff -f
EOF

start=$(date +%s.%N)
timeout --kill-after 10 "$timeout" qemu-system-x86_64 \
    -machine q35,accel=tcg -cpu max -smp 2 -m "$memory" -nographic -no-reboot \
    -kernel "$kernel" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off rdinit=/init vmwork=$work vmrun=$run_id" \
    -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=host,mount_tag=host \
    -fsdev local,id=work,path="$work",security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=work,mount_tag=work \
    -nic none -serial file:"$run/console.log" -monitor none -display none \
    </dev/null >/dev/null 2>"$run/qemu.err" &
qemu=$!
# The output as it grows, until qemu ends.
tail -n +1 -f --pid=$qemu "$run/output" 2>/dev/null || true
qemu_status=0
wait $qemu || qemu_status=$?
total=$(awk "BEGIN { print $(date +%s.%N) - $start }")

if [ -s "$run/status" ]; then
    status=$(cat "$run/status")
    printf 'vm-run: boot %.1f s, command %.1f s, total %.1f s\n' "$(cat "$run/started")" \
        "$(awk "BEGIN { print $(cat "$run/ended") - $(cat "$run/started") }")" "$total" >&2
elif [ "$qemu_status" = 124 ]; then
    echo "vm-run: the VM's time limit ($timeout s) ran out; its console: $run/console.log" >&2
    status=124
else
    echo "vm-run: the VM stopped before the command ended (qemu status $qemu_status)" >&2
    tail -n 20 "$run/console.log" "$run/qemu.err" >&2 || true
    status=125
fi
# A failed run's folder stays for a look at its console.
[ "$status" != 0 ] || rm -rf "$run"
exit "$status"
