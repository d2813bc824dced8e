# Sourced by the Slurm test and benchmark: a one-node Slurm cluster of this
# machine, for the length of one script. munged, slurmctld and slurmd run as
# root from a slurm.conf in a scratch folder, with their state, spool, logs
# and sockets there too, inside the caller's network namespace (the callers
# run in one of their own that has only the loopback, so every daemon
# listens on 127.0.0.1 alone and no port meets another program's).
#
#   slurm_start FOLDER CPUS   start the three daemons; exports SLURM_CONF
#   slurm_wait_idle           until the node takes jobs
#   slurm_wait_job JOBID      until every task of the job has ended
#   slurm_stop                stop what slurm_start started, by PID

slurm_start() {
  local folder=$1 cpus=$2
  SLURM_FOLDER=$folder
  mkdir -p "$folder/state" "$folder/spool" "$folder/munge"
  chmod 0700 "$folder/munge"
  mungekey --create --keyfile="$folder/munge/munge.key" >/dev/null
  munged --force --key-file="$folder/munge/munge.key" --socket="$folder/munge/munge.socket" \
    --pid-file="$folder/munge/munged.pid" --log-file="$folder/munge/munged.log" \
    --seed-file="$folder/munge/munged.seed"
  cat >"$folder/slurm.conf" <<CONF
ClusterName=aurelune-ci
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=6817
SlurmdPort=6818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/slurmctld.log
SlurmdLogFile=$folder/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
KillWait=5
MinJobAge=300
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=ci Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$folder/slurm.conf
  slurmctld -f "$SLURM_CONF" -i
  slurmd -f "$SLURM_CONF" -N localhost
}

slurm_wait_idle() {
  local i
  for i in $(seq 1 300); do
    if sinfo -h -n localhost -o '%t' 2>/dev/null | grep -qE '^(idle|mix|alloc)'; then return 0; fi
    sleep 0.1
  done
  echo "the Slurm node did not come up:" >&2
  sinfo >&2 || true
  tail -n 20 "$SLURM_FOLDER/slurmctld.log" "$SLURM_FOLDER/slurmd.log" >&2 || true
  return 1
}

slurm_wait_job() {
  local job=$1 i
  for i in $(seq 1 3000); do
    [ -z "$(squeue -h -j "$job" -o '%i' 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  echo "job $job did not end" >&2
  return 1
}

# A daemon's PID from its file, ended and waited for.
slurm_stop_pid_file() {
  local file=$1 pid i
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

slurm_stop() {
  [ -n "${SLURM_FOLDER:-}" ] || return 0
  slurm_stop_pid_file "$SLURM_FOLDER/slurmd.pid"
  slurm_stop_pid_file "$SLURM_FOLDER/slurmctld.pid"
  slurm_stop_pid_file "$SLURM_FOLDER/munge/munged.pid"
}
