# Completion of qeb's command line in bash. Options carry their values
# glued on (-a7, -c2, -r3, -oDIR/, -k#FILE, @LIST), so a value is offered
# as the whole word. Encrypting offers every file; decrypting and listing
# offer the containers (.QEB in any case) and the directories that may hold
# them. After -- every word is a file.

# The files and directories whose names begin with $1 (as typed, blanks
# escaped), behind the prefix $2; only containers and directories when $3
# is set. Names are offered escaped for the shell.
_qeb_files() {
    local typed=${1//\\ / } prefix=$2 containers=$3 name quoted
    local -a found
    mapfile -t found < <(compgen -f -- "$typed")
    for name in "${found[@]}"; do
        printf -v quoted '%q' "$name"
        if [[ -d $name ]]; then
            COMPREPLY+=("$prefix$quoted/")
        elif [[ -z $containers || ${name,,} == *.qeb ]]; then
            COMPREPLY+=("$prefix$quoted")
        fi
    done
    # A directory is a step on the way, not the end of the word.
    compopt -o nospace 2>/dev/null
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} != */ ]]; then
        COMPREPLY[0]+=" "
    fi
}

_qeb() {
    local cur=${COMP_WORDS[COMP_CWORD]} word i ended= containers=yes
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $ended ]]; then continue; fi
        case $word in
            --) ended=yes ;;
            -[eE]*) containers= ;;
            -[dD]*) containers=yes ;;
        esac
    done
    COMPREPLY=()
    if [[ -z $ended ]]; then
        case $cur in
            -[aA]*) COMPREPLY=($(compgen -W '-a1 -a2 -a3 -a4 -a5 -a6 -a7' -- "$cur")); return ;;
            -[cC]*) COMPREPLY=($(compgen -W '-c1 -c2' -- "$cur")); return ;;
            -[rR]=*) COMPREPLY=($(compgen -W "$(printf -- '-r=%d ' {2..64..2})" -- "$cur")); return ;;
            -[rR]*) COMPREPLY=($(compgen -W '-r1 -r2 -r3 -r4 -r5 -r6 -r=' -- "$cur")); return ;;
            -[sS]*) COMPREPLY=($(compgen -W '-s -s1 -s2 -s-' -- "$cur")); return ;;
            -[tT]*) COMPREPLY=($(compgen -W '-t -t+' -- "$cur")); return ;;
            -[fF]*) COMPREPLY=($(compgen -W '-f -f-' -- "$cur")); return ;;
            -[nN]*) COMPREPLY=($(compgen -W '-n- -n+' -- "$cur")); return ;;
            -[mM]*) COMPREPLY=($(compgen -W '-m -m+' -- "$cur")); return ;;
            -[kK]\#*) _qeb_files "${cur:3}" "${cur:0:3}" ""; return ;;
            -[kK]*) return ;;  # a key text: nothing to offer
            -[oO]*) _qeb_files "${cur:2}" "${cur:0:2}" ""; return ;;
            @*) _qeb_files "${cur:1}" "@" ""; return ;;
            -*)
                COMPREPLY=($(compgen -W '-e -d -a -c -r -k -o -f -f- -s -s1 -s- -t -t+ -n- -n+ -m -m+ -h
                                       --help --version --recursive --' -- "$cur"))
                return
                ;;
        esac
    fi
    _qeb_files "$cur" "" "$containers"
}

complete -F _qeb qeb
