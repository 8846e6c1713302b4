complete -W "list assign reset save load devices download ports info chart --help --user-folder" tesseler
