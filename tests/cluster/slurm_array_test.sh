#!/usr/bin/env bash
# One batch spread over a real Slurm. The test starts a single-node cluster of its own (munged,
# slurmctld and slurmd with a private configuration and state folder, on ports of localhost
# chosen now), submits a three-task job array that splits one list with --shard, and checks
# that the outputs are those of a run on one machine, that the reports of the tasks hold one line
# per input, and that a second submission with --skip-existing converts nothing. Every process
# it starts is ended when it ends, whatever happens.
#   slurm_array_test.sh QUORVANE_CLI CORPUS_PDF_DIR
set -euo pipefail
cli=$(realpath "$1")
[[ -d $2 ]] || { echo "the shared corpus $2 is missing: put the shared folder beside the project as ../shared, or configure with -DQUORVANE_SHARED_DIR=FOLDER" >&2; exit 1; }
corpus=$(realpath "$2")

failure=
fail() {
    failure=$*
    echo "FAIL: $failure" >&2
    exit 1
}

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: the private cluster runs slurmd and its jobs as root" >&2
    exit 77
fi
# Debian's Python, whatever python3 comes first in PATH
python=/usr/bin/python3
for tool in munged munge unmunge slurmctld slurmd sbatch squeue scontrol sinfo "$python"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (the set-up installs it)"
done
# Nothing from a Slurm around us (a test run inside a job, say) may steer this private one.
for name in $(compgen -e); do
    case $name in
        SLURM_* | SBATCH_* | SQUEUE_* | SINFO_*) unset "$name" ;;
    esac
done

# mktemp makes the folder 0700, which munged asks of the folders of its key and socket.
work=$(mktemp -d /tmp/quorvane-slurm.XXXXXX)
# Every daemon and job of this cluster carries this variable, so that the clean-up finds all of
# them (slurmstepd and the job's processes included) and nothing else.
marker="QUORVANE_SLURM_TEST=$work"

processes_of_this_cluster() {
    local file pid
    for file in $(grep -lzxsF "$marker" /proc/[0-9]*/environ); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [[ $pid == "$$" || $pid == "$BASHPID" ]] || echo "$pid"
    done
    return 0
}

stop_cluster() {
    local pids round
    pids=$(processes_of_this_cluster)
    if [[ -n $pids ]]; then
        kill -TERM $pids 2>/dev/null || true
        for round in $(seq 50); do
            pids=$(processes_of_this_cluster)
            [[ -z $pids ]] && break
            sleep 0.1
        done
        [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
    fi
}

show_logs() {
    local log
    for log in "$work"/munged.{log,err} "$work"/slurmctld.log "$work"/slurmd.log "$work"/logs/*; do
        [[ -s $log ]] || continue
        echo "---- ${log#"$work"/} (last lines)" >&2
        tail -n 25 "$log" >&2
    done
}

finish() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [[ $status -ne 0 && $status -ne 77 ]]; then
        show_logs
        # once more after the logs, where a reader of the output's end finds it
        [[ -z $failure ]] || echo "FAIL: $failure" >&2
    fi
    stop_cluster
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
# A command that stops the script under set -e names itself.
trap '[[ -n $failure ]] || failure="line $LINENO: $BASH_COMMAND"' ERR
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# A killed shell runs no trap (CTest ends a test that overran its time with SIGKILL), so a guard
# ends the cluster too: it waits for the end of a pipe that only this shell and its short-lived
# commands hold open. The daemons are started with the pipe closed.
exec {guard}> >(
    read -r _ || true
    stop_cluster
    rm -rf "$work"
)

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "$what within $seconds s"
        sleep 0.1
    done
}

# --- the cluster -------------------------------------------------------------------------------
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/logs"
socket=$work/munge/munge.socket
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$work/munge/munge.key"
env "$marker" munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
    --log-file="$work/munged.log" </dev/null >>"$work/munged.err" 2>&1 {guard}>&- &
munge_round_trip() { munge -n -S "$socket" | unmunge -S "$socket"; }
wait_until 20 "munged did not answer on $socket" munge_round_trip

# Two free ports of localhost, taken now so that runs side by side do not meet.
read -r controller_port node_port < <("$python" -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))') || fail "no free ports on localhost"
host=$(hostname -s)
export SLURM_CONF=$work/slurm.conf
# Without log files, slurmctld -D and slurmd -D log to their standard error, which goes to
# slurmctld.log and slurmd.log. Three CPUs whatever the machine has (config_overrides), so that the three tasks start at once
# rather than the third waiting for the scheduler's next pass.
: >"$work/plugstack.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=quorvane-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
PlugStackConfig=$work/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
SlurmdParameters=config_overrides
NodeName=quorvane-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=3 State=UNKNOWN
PartitionName=batch Nodes=quorvane-node Default=YES MaxTime=INFINITE State=UP
CONF

env "$marker" slurmctld -D -i -f "$SLURM_CONF" </dev/null >>"$work/slurmctld.log" 2>&1 {guard}>&- &
controller_up() { scontrol ping | grep -q 'is UP'; }
wait_until 30 "slurmctld did not answer on port $controller_port" controller_up
env "$marker" slurmd -D -N quorvane-node -f "$SLURM_CONF" </dev/null >>"$work/slurmd.log" 2>&1 {guard}>&- &
node_idle() { [[ $(sinfo -h -n quorvane-node -o %T) == idle ]]; }
wait_until 30 "slurmd did not register quorvane-node as idle" node_idle

# --- the batch ---------------------------------------------------------------------------------
# A mixed list: images (each becomes a PDF whatever the target), a name with a space, and PDFs
# from the corpus (to DOCX).
mkdir "$work/in" "$work/single" "$work/shared" "$work/reports" "$work/reports-again"
"$python" - "$work/in" <<'PY'
import pathlib, struct, sys, zlib

folder = pathlib.Path(sys.argv[1])

def png(name, width, height, colour_type, channels, seed):
    rows = b"".join(
        b"\0" + bytes((x * 7 + y * 3 + c * 50 + seed) % 256
                      for x in range(width) for c in range(channels))
        for y in range(height))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    (folder / name).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def bmp(name, width, height):
    stride = (width * 3 + 3) // 4 * 4
    pixels = b"".join(bytes((x * 5 + y) % 256 for x in range(width) for _ in range(3))
                      + b"\0" * (stride - width * 3) for y in range(height))
    header = (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
              + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                            2835, 2835, 0, 0))
    (folder / name).write_bytes(header + pixels)

png("photo.png", 64, 48, 2, 3, 1)
png("scan copy.png", 40, 60, 0, 1, 2)
png("logo.png", 32, 32, 6, 4, 3)
bmp("chart.bmp", 30, 20)
PY
for pdf in issue-140-example.pdf issue-466-example.pdf 150109DSP-Milw-505-90D.pdf; do
    cp "$corpus/$pdf" "$work/in/"
    [[ -s $work/in/$pdf ]] || fail "corpus PDF $corpus/$pdf is missing"
done
list=$work/list.txt
printf '%s\n' "$work/in/photo.png" "$work/in/issue-140-example.pdf" "$work/in/scan copy.png" \
    "$work/in/issue-466-example.pdf" "$work/in/chart.bmp" "$work/in/150109DSP-Milw-505-90D.pdf" \
    "$work/in/logo.png" >"$list"
inputs=$(wc -l <"$list")

"$cli" convert --to docx --out "$work/single" --files-from "$list" >"$work/logs/single.out" 2>&1 ||
    fail "the run on one machine failed: $(cat "$work/logs/single.out")"

# Each task converts its shard of the list into the shared folder and reports on its own file.
cat >"$work/task.sh" <<TASK
#!/bin/bash
exec "$cli" convert --to docx --out "$work/shared" --files-from "$list" \\
    --shard "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" \\
    --report "\$REPORTS/report-\$SLURM_ARRAY_TASK_ID.jsonl" \$EXTRA
TASK
chmod +x "$work/task.sh"

# run_array REPORTS EXTRA: submits the three-task array and waits for all of its tasks to end.
run_array() {
    local reports=$1 extra=$2 job tasks
    job=$(env "$marker" REPORTS="$reports" EXTRA="$extra" sbatch --parsable --array=0-2 \
        --cpus-per-task=1 --chdir="$work" --output="$work/logs/task-%A-%a.out" "$work/task.sh") ||
        fail "sbatch refused the job array"
    job=${job%%;*}
    job_left() { [[ -n $(squeue -h -j "$job" -o %i) ]]; }
    local deadline=$((SECONDS + 60))
    while job_left; do
        ((SECONDS < deadline)) || fail "job array $job did not end within 60 s: $(squeue -j "$job")"
        sleep 0.1
    done
    tasks=$(scontrol -o show job "$job") || fail "scontrol knows no job $job"
    [[ $(grep -c 'JobState=COMPLETED' <<<"$tasks") -eq 3 ]] ||
        fail "job array $job: not three completed tasks:" $(tr ' ' '\n' <<<"$tasks" | grep -E '^(ArrayTaskId|JobState|ExitCode)=')
}

# check_reports FOLDER STATUS: one report per task, holding one line for each input of its
# shard, each with STATUS.
cat >"$work/check_reports.py" <<'PY'
import json, pathlib, sys

folder, status, listing, shared = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
inputs = pathlib.Path(listing).read_text().splitlines()
files = sorted(p.name for p in folder.iterdir())
expected_files = [f"report-{i}.jsonl" for i in range(3)]
if files != expected_files:
    sys.exit(f"report files {files}, expected {expected_files}")
entries = []
for task, name in enumerate(files):
    shard = [json.loads(line) for line in (folder / name).read_text().splitlines()]
    # task I of three has the inputs at positions I, I + 3, ... of the list, each once
    reported = sorted(entry["input"] for entry in shard)
    if reported != sorted(inputs[task::3]):
        sys.exit(f"{name} reports {reported}, expected {sorted(inputs[task::3])}")
    entries += shard
if len(entries) != len(inputs):
    sys.exit(f"{len(entries)} report lines for {len(inputs)} inputs")
for entry in entries:
    keys = sorted(entry)
    if keys != sorted(["input", "output", "status", "kind", "message", "seconds"]):
        sys.exit(f"keys {keys} in {entry}")
    if entry["status"] != status:
        sys.exit(f"status {entry['status']!r}, expected {status!r}: {entry}")
    if pathlib.Path(entry["output"]).parent != pathlib.Path(shared):
        sys.exit(f"output outside {shared}: {entry}")
PY
check_reports() {
    local problem
    problem=$("$python" "$work/check_reports.py" "$1" "$2" "$list" "$work/shared" 2>&1) ||
        fail "reports in $1: $problem"
}

# same_outputs: the shared folder holds exactly the one-machine run's files, byte for byte.
same_outputs() {
    local name
    [[ $(cd "$work/single" && ls -A) == "$(cd "$work/shared" && ls -A)" ]] ||
        fail "the cluster wrote [$(cd "$work/shared" && ls -A | tr '\n' ' ')], one machine [$(cd "$work/single" && ls -A | tr '\n' ' ')]"
    [[ $(ls -A "$work/single" | wc -l) -eq $inputs ]] || fail "expected $inputs outputs"
    for name in "$work"/single/*; do
        cmp -s "$name" "$work/shared/${name##*/}" || fail "${name##*/} differs from the one-machine run"
    done
}

run_array "$work/reports" ""
same_outputs
check_reports "$work/reports" converted
stamps=$(stat -c '%n %y' "$work"/shared/*)

run_array "$work/reports-again" --skip-existing
check_reports "$work/reports-again" skipped
same_outputs
[[ $(stat -c '%n %y' "$work"/shared/*) == "$stamps" ]] || fail "--skip-existing rewrote outputs"
echo "the job array's outputs match one machine's; $inputs report lines; a second run skipped all"
