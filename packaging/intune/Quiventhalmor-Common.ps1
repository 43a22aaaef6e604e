# The part the two Intune scripts share: their settings and every function both call. Intune
# takes each script as one file, so scripts/splice-intune.sh writes this text into both at the
# line "# Quiventhalmor-Common.ps1 goes here." and the release ships what it writes
# (dist/intune/). This header stays behind; everything after its blank line goes in.
# Windows PowerShell 5.1 syntax only.

$ErrorActionPreference = 'Stop'
$ServiceName = 'QuiventhalmorService'
# The line is cut two characters below Intune's limit, because its own CR LF counts as output too.
$MaxLine = 2046
# The thumbprint of the certificate that signs the release, optional (docs/administrators.md,
# "Pinning the signer"). When it is set, the exe runs only if Get-AuthenticodeSignature finds
# its signature Valid and made with that certificate. When it is empty, no signature is asked.
$SignerThumbprint = ''

# Returns the value Name of HKLM\Path as stored, a REG_EXPAND_SZ unexpanded, or with -Kind
# the value's kind ('String', 'ExpandString', ...). It reads the 64-bit view, where the
# service manager keeps the services, also from a 32-bit host. .NET, RegistryView: "If you
# request a 64-bit view on a 32-bit operating system, the returned keys will be in the 32-bit view."
function Get-QuivRegistryValue([string]$Path, [string]$Name, [switch]$Kind) {
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')
    try {
        $key = $base.OpenSubKey($Path)
        if ($null -eq $key) { return $null }
        try {
            if ($Kind) { return [string]$key.GetValueKind($Name) }
            return $key.GetValue($Name, $null, 'DoNotExpandEnvironmentNames')
        } finally { $key.Close() }
    } finally { $base.Close() }
}

# Returns the program the service manager starts. It takes the registered ImagePath, expands
# its %...% only when it is a REG_EXPAND_SZ (a REG_SZ is taken as it stands), and reads its
# program part as CreateProcessW reads a command line. Microsoft, "CreateProcessW function", lpCommandLine:
# "If you are using a long file name that contains a space, use quoted strings to indicate
# where the file name ends and the arguments begin"; "If the file name does not contain an
# extension, .exe is appended." On lpApplicationName, for a name without quotes: "The
# system tries to interpret the possibilities in the following order: c:\program.exe
# c:\program files\sub.exe c:\program files\sub dir\program.exe c:\program files\sub
# dir\program name.exe". So the first blank at which the words so far, completed as
# Get-QuivExeName does, name a file ends the program's name, and no longer one is tried.
# (The same page says that ".exe is not appended" "if the file name contains a path",
# which its own example contradicts; the example is taken. Microsoft does not say that the
# service manager reads ImagePath so; it is the reading that finds the program it runs.)
# Only when nothing is registered does it look in the Program Files folders: the x64 package
# installs into the 64-bit one, the x86 package into Program Files (x86), or into Program
# Files on a 32-bit Windows.
function Find-QuivProgram {
    $serviceKey = "SYSTEM\CurrentControlSet\Services\$ServiceName"
    $image = Get-QuivRegistryValue $serviceKey 'ImagePath'
    if ($image) {
        $line = [string]$image
        if ($line.Contains('%') -and (Get-QuivRegistryValue $serviceKey 'ImagePath' -Kind) -eq 'ExpandString') {
            $line = [Environment]::ExpandEnvironmentVariables($line)
        }
        $line = $line.Trim()
        if ($line.StartsWith('"')) {
            $close = $line.IndexOf('"', 1)
            if ($close -lt 0) { $close = $line.Length }
            return Get-QuivExeName $line.Substring(1, $close - 1)
        }
        for ($at = 1; $at -le $line.Length; $at++) {
            if ($at -lt $line.Length -and " `t".IndexOf($line[$at]) -lt 0) { continue }
            $candidate = Get-QuivExeName $line.Substring(0, $at)
            if (Test-Path -LiteralPath $candidate -PathType Leaf) { return $candidate }
        }
        return $line
    }
    foreach ($folder in @($env:ProgramW6432, ${env:ProgramFiles(x86)}, $env:ProgramFiles)) {
        if (-not $folder) { continue }
        $candidate = Join-Path (Join-Path $folder 'Quiventhalmor') 'Quiventhalmor.exe'
        if (Test-Path -LiteralPath $candidate -PathType Leaf) { return $candidate }
    }
    throw "no program: $ServiceName has no ImagePath and no Program Files folder holds Quiventhalmor\Quiventhalmor.exe"
}

# Returns a program's name as CreateProcessW completes it: ".exe" is appended unless the name
# has an extension of its own or ends in a period ("If the file name ends in a period (.) with no
# extension ... .exe is not appended").
function Get-QuivExeName([string]$Name) {
    if ($Name.EndsWith('.') -or [IO.Path]::GetExtension($Name)) { return $Name }
    return "$Name.exe"
}

# Returns where a path leads once every link on it is followed, as GetFinalPathNameByHandleW
# gives it to the exe's own check ("A final path is the path that is returned when a path is
# fully resolved"). It reads each part from the root down with Get-Item, replaces a symbolic
# link or a junction by its target (a relative one from the link's folder) and starts the
# walk again. The service manager runs what the path leads to, so that is what is checked and
# what runs: a link whose own folder others may change cannot be turned elsewhere between the
# check and the start.
function Resolve-QuivFinalPath([string]$Path) {
    $current = $Path
    for ($hop = 0; $hop -lt 64; $hop++) {
        if ($current.StartsWith('\\')) { throw "ran nothing: $current is on a network share, not a local drive" }
        $root = [IO.Path]::GetPathRoot($current)
        if (-not $root) { throw "ran nothing: $current is no full path" }
        $parts = @($current.Substring($root.Length) -split '[\\/]' | Where-Object { $_ })
        $at = $root
        $next = $null
        for ($i = 0; $i -lt $parts.Count -and $null -eq $next; $i++) {
            $at = Join-Path $at $parts[$i]
            $item = Get-Item -LiteralPath $at -Force
            if ($item.LinkType -ne 'SymbolicLink' -and $item.LinkType -ne 'Junction') { continue }
            $next = [string]@($item.Target)[0]
            if (-not [IO.Path]::IsPathRooted($next)) { $next = Join-Path (Split-Path -Parent $at) $next }
            for ($k = $i + 1; $k -lt $parts.Count; $k++) { $next = Join-Path $next $parts[$k] }
        }
        if ($null -eq $next) { return [IO.Path]::GetFullPath($current) }
        $current = [IO.Path]::GetFullPath($next)
    }
    throw "ran nothing: $Path leads through more than 64 links"
}

# The names of the subkeys of HKLM\Path in the 64-bit view; none when the key is missing.
function Get-QuivRegistrySubKeys([string]$Path) {
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')
    try {
        $key = $base.OpenSubKey($Path)
        if ($null -eq $key) { return }
        try { $key.GetSubKeyNames() } finally { $key.Close() }
    } finally { $base.Close() }
}

$ProfileListKey = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList'

# A profile folder as Name under HKLM\Path names it, expanded and without a closing
# backslash, then where its links lead when that is elsewhere: a profile moved with a link is
# changed where the link leads. Nothing when the value is missing or shorter than a root.
function Get-QuivProfileFolder([string]$Path, [string]$Name, [string]$Whose) {
    $text = [string](Get-QuivRegistryValue $Path $Name)
    Get-QuivFolderAndTarget ([Environment]::ExpandEnvironmentVariables($text)) $Whose
}

function Get-QuivFolderAndTarget([string]$Folder, [string]$Whose) {
    while ($Folder.Length -gt 3 -and '\/'.Contains([string]$Folder[$Folder.Length - 1])) {
        $Folder = $Folder.Substring(0, $Folder.Length - 1)
    }
    if ($Folder.Length -lt 3) { return }
    [pscustomobject]@{ Path = $Folder; Whose = $Whose }
    $target = $Folder
    try { $target = Resolve-QuivFinalPath $Folder } catch { }
    if ($target -ne $Folder) { [pscustomobject]@{ Path = $target; Whose = $Whose } }
}

# Every folder the exe's own check takes for a user profile, each with whose it is: the
# running account's own (USERPROFILE), then ProfileList's ProfilesDirectory, Public and
# Default, then each account's ProfileImagePath, each also where its links lead. Microsoft,
# "GetProfilesDirectoryW function": it "Retrieves the path to the root directory where user
# profiles are stored"; that a profile may lie elsewhere, with its path as ProfileImagePath
# under its account's SID, no Microsoft page read here says. Read in the 64-bit view; a
# missing ProfileList lists none, one that cannot be read stops the script.
function Get-QuivProfileFolders {
    if ($env:USERPROFILE) { Get-QuivFolderAndTarget $env:USERPROFILE 'the profile of the account running this script' }
    Get-QuivProfileFolder $ProfileListKey 'ProfilesDirectory' 'the user profiles'
    Get-QuivProfileFolder $ProfileListKey 'Public' 'the Public profile'
    Get-QuivProfileFolder $ProfileListKey 'Default' 'the Default profile'
    foreach ($sid in @(Get-QuivRegistrySubKeys $ProfileListKey)) {
        Get-QuivProfileFolder "$ProfileListKey\$sid" 'ProfileImagePath' "the profile of $(Get-QuivPrincipalName $sid)"
    }
}

# Returns the kind of the drive whose root is Root, as .NET's DriveInfo names GetDriveTypeW's
# answer: 'Fixed', 'Removable', 'Network', 'CDRom', 'Ram', 'NoRootDirectory' or 'Unknown'.
function Get-QuivDriveType([string]$Root) { return [string]([IO.DriveInfo]::new($Root).DriveType) }

# A program inside a user profile: that account's own processes, unelevated ones too, may
# change what lies there, whatever the DACL says. Each of Paths (the path as registered and
# its final path) is weighed against the longest profile folder it lies in or is, compared
# without letter case; a folder whose name only begins like a profile's is none of it.
function Get-QuivProfileProblem([string[]]$Paths) {
    $profiles = @(Get-QuivProfileFolders)
    foreach ($path in $Paths) {
        $best = $null
        foreach ($profile in $profiles) {
            $folder = $profile.Path
            if ($path.Length -lt $folder.Length -or -not $path.StartsWith($folder, [StringComparison]::OrdinalIgnoreCase)) { continue }
            $rest = $path.Substring($folder.Length)
            if ($rest -and -not $rest.StartsWith('\') -and -not $rest.StartsWith('/')) { continue }
            if ($null -eq $best -or $folder.Length -gt $best.Path.Length) { $best = $profile }
        }
        if ($best) {
            return "$path lies in $($best.Path), $($best.Whose): copy the exe into C:\Program Files\Quiventhalmor\ first"
        }
    }
    return $null
}

function Get-QuivPrincipalName([string]$Sid) {
    if (-not $Sid) { return 'an unknown account' }
    try {
        $account = ([System.Security.Principal.SecurityIdentifier]$Sid).Translate([System.Security.Principal.NTAccount])
        return "$($account.Value) ($Sid)"
    } catch { return $Sid }
}

# An access entry's type and flags, as winnt.h numbers them. The four that grant: the plain,
# the object, the callback and the callback object kind; a conditional grant may apply, so
# it counts as one. Of the four that deny only the plain one surely applies, so only it
# protects; the object and callback kinds are read and protect nothing. Every other type
# refuses the location, for nothing here knows what it does (the exe's own check passes
# such an entry by; the scripts fail closed instead).
$GrantTypes = @(0, 5, 9, 11)
$DenyTypes = @(1, 6, 10, 12)
$InheritOnly = 8

# Reads the unsigned number of Size bytes (1, 2 or 4, little-endian) at At, or throws when
# they run past the end.
function Read-QuivNumber([byte[]]$Bytes, [int]$At, [int]$Size) {
    if ($At -lt 0 -or $At + $Size -gt $Bytes.Length) { throw 'the security descriptor ends too early' }
    $value = [int64]0
    for ($i = $Size - 1; $i -ge 0; $i--) { $value = $value * 256 + $Bytes[$At + $i] }
    return $value
}

# The SID at At as text ("S-1-5-32-544"), laid out as MS-DTYP 2.4.2.2 "SID" gives it: the
# revision, the count of subauthorities, six bytes of authority (big-endian), then each
# subauthority in four bytes (little-endian). End is where the SID must end by.
function Read-QuivSid([byte[]]$Bytes, [int]$At, [int]$End) {
    $count = Read-QuivNumber $Bytes ($At + 1) 1
    if ($At + 8 + 4 * $count -gt [Math]::Min($End, $Bytes.Length)) { throw 'a SID runs past its entry' }
    $authority = [int64]0
    for ($i = 2; $i -lt 8; $i++) { $authority = $authority * 256 + $Bytes[$At + $i] }
    $parts = @("S-$($Bytes[$At])-$authority")
    for ($i = 0; $i -lt $count; $i++) { $parts += [string](Read-QuivNumber $Bytes ($At + 8 + 4 * $i) 4) }
    return $parts -join '-'
}

# The owner and the DACL of a self-relative security descriptor, from its bytes as
# GetSecurityDescriptorBinaryForm gives them, read by the layouts of MS-DTYP 2.4.6
# "SECURITY_DESCRIPTOR", 2.4.5 "ACL" and 2.4.4 "ACE": Owner (empty without one), HasDacl
# (false for no DACL, which grants everyone everything) and each entry's Type, Flags, Mask
# and Sid, in the list's order. Get-Acl's GetAccessRules is not used: it turns a conditional
# deny into a plain one and leaves object entries out. The SID of an object entry follows its
# flags and the GUIDs they announce. A descriptor that runs past its bytes throws.
function Read-QuivSecurity([byte[]]$Bytes) {
    $control = Read-QuivNumber $Bytes 2 2
    $ownerAt = Read-QuivNumber $Bytes 4 4
    $daclAt = Read-QuivNumber $Bytes 16 4
    $owner = if ($ownerAt -gt 0) { Read-QuivSid $Bytes $ownerAt $Bytes.Length } else { '' }
    $security = [pscustomobject]@{ Owner = $owner; HasDacl = $false; Entries = @() }
    # SE_DACL_PRESENT is 0x0004; present with no list is a null DACL too.
    if (($control -band 4) -eq 0 -or $daclAt -eq 0) { return $security }
    $security.HasDacl = $true
    $count = Read-QuivNumber $Bytes ($daclAt + 4) 2
    $at = $daclAt + 8
    $entries = @()
    for ($n = 0; $n -lt $count; $n++) {
        $type = Read-QuivNumber $Bytes $at 1
        $size = Read-QuivNumber $Bytes ($at + 2) 2
        if ($size -lt 8) { throw 'an access entry is shorter than its header and mask' }
        $end = $at + $size
        $sidAt = $at + 8
        if (@(5, 6, 7, 8, 11, 12, 15, 16) -contains $type) {
            $objectFlags = Read-QuivNumber $Bytes $sidAt 4
            $sidAt += 4
            if ($objectFlags -band 1) { $sidAt += 16 }
            if ($objectFlags -band 2) { $sidAt += 16 }
        }
        $known = $GrantTypes -contains $type -or $DenyTypes -contains $type
        $entries += [pscustomobject]@{
            Type = [int]$type; Flags = [int](Read-QuivNumber $Bytes ($at + 1) 1); Mask = Read-QuivNumber $Bytes ($at + 4) 4
            Sid = $(if ($known) { Read-QuivSid $Bytes $sidAt $end } else { '' })
        }
        $at = $end
    }
    $security.Entries = $entries
    return $security
}

# The rights a grant's mask gives, with its generic bits mapped as "File Security and Access
# Rights" maps them, so that it grants the most it may: GENERIC_ALL to FILE_ALL_ACCESS,
# GENERIC_WRITE to FILE_GENERIC_WRITE. GENERIC_READ and GENERIC_EXECUTE map to none of the
# rights checked. A denial is read without them, so that it denies the least it may.
function Get-QuivGrantedRights([int64]$Mask) {
    $rights = $Mask -band 16777215
    if ($Mask -band 268435456) { $rights = $rights -bor 2032127 }
    if ($Mask -band 1073741824) { $rights = $rights -bor 1179926 }
    return $rights
}

# The SID an entry names, with CREATOR OWNER and OWNER RIGHTS taken for the owner, as the
# exe's check takes them.
function Get-QuivEntrySid($Entry, [string]$Owner) {
    if ($Entry.Sid -eq 'S-1-3-0' -or $Entry.Sid -eq 'S-1-3-4') { return $Owner }
    return [string]$Entry.Sid
}

# The first principal outside the trusted ones that the DACL lets have the one right Right,
# read as the exe reads it. Windows goes by the first entry in order that names a right for
# one of the caller's SIDs ("How DACLs Control Access to an Object"). Inherit-only entries do
# not apply to the object itself. Of the denials before a grant only the plain ones of the
# same SID, or of Everyone (which never reaches ANONYMOUS LOGON), reach every member of the
# granted SID. "Null DACLs and Empty DACLs": "A null DACL grants full access to any user that
# requests it"; .NET hands one on as a grant of every right to Everyone.
function Get-QuivRightHolder($Security, [int64]$Right, [string[]]$Trusted) {
    if (-not $Security.HasDacl) { return 'S-1-1-0' }
    $entries = @($Security.Entries)
    for ($i = 0; $i -lt $entries.Count; $i++) {
        $grant = $entries[$i]
        if ($GrantTypes -notcontains $grant.Type -or ($grant.Flags -band $InheritOnly)) { continue }
        if (((Get-QuivGrantedRights $grant.Mask) -band $Right) -eq 0) { continue }
        $sid = Get-QuivEntrySid $grant $Security.Owner
        if ($sid -and $Trusted -contains $sid) { continue }
        $denied = $false
        for ($j = 0; $j -lt $i -and -not $denied; $j++) {
            $deny = $entries[$j]
            $denied = $deny.Type -eq 1 -and -not ($deny.Flags -band $InheritOnly) -and
            ($deny.Mask -band $Right) -ne 0 -and [bool]$sid -and
            ((Get-QuivEntrySid $deny $Security.Owner) -eq $sid -or ($deny.Sid -eq 'S-1-1-0' -and $sid -ne 'S-1-5-7'))
        }
        if (-not $denied) { return $sid }
    }
    return $null
}

# The file and each folder up to the root, each with the rights nobody else may have on it,
# lowest bit first, and the words for each: FILE_WRITE_DATA (2; on a folder: add a file),
# FILE_APPEND_DATA (4; add a folder), FILE_DELETE_CHILD (64), DELETE (65536), WRITE_DAC
# (262144), WRITE_OWNER (524288). Files may be added only where the exe lies (a DLL beside
# it); a folder on the way may not be deleted or renamed, nor anything in it; a root has no
# parent to delete it from.
function Get-QuivLevels([string]$FinalPath) {
    $words = @{ 2 = 'change the file'; 4 = 'append to the file'; 65536 = 'delete or rename the file' }
    $folderWords = @{ 2 = 'add files'; 4 = 'add folders'; 64 = 'delete or rename what is in it'; 65536 = 'delete or rename the folder' }
    $guard = @{ 262144 = 'change the permissions'; 524288 = 'change the owner' }
    foreach ($right in $guard.Keys) { $words[$right] = $guard[$right]; $folderWords[$right] = $guard[$right] }
    [pscustomobject]@{ Path = $FinalPath; Rights = @(2, 4, 65536, 262144, 524288); Words = $words }
    $path = $FinalPath
    $first = $true
    while ($parent = [IO.Path]::GetDirectoryName($path)) {
        $rights = @(64, 262144, 524288)
        if ([IO.Path]::GetDirectoryName($parent)) { $rights += 65536 }
        if ($first) { $rights += @(2, 4) }
        [pscustomobject]@{ Path = $parent; Rights = @($rights | Sort-Object); Words = $folderWords }
        $path = $parent
        $first = $false
    }
}

# What lets someone other than SYSTEM, Administrators and TrustedInstaller change the
# program at its final path: the owner and the DACL of each level, read from the raw security
# descriptor that Get-Acl holds, by the rules of the exe's own location check
# (src/platform/ProgramLocation.cpp). Returns "PATH is owned by WHO", "PATH: WHO may WHAT" or
# "PATH holds an access entry of type N", or nothing when nobody else may. Microsoft, "Owner
# of a New Object": "An object's owner implicitly has WRITE_DAC access to the object."
function Get-QuivLocationProblem([string]$FinalPath) {
    $trusted = @('S-1-5-18', 'S-1-5-32-544', 'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464')
    foreach ($level in @(Get-QuivLevels $FinalPath)) {
        $acl = Get-Acl -LiteralPath $level.Path
        try { $security = Read-QuivSecurity ([byte[]]$acl.GetSecurityDescriptorBinaryForm()) } catch {
            return "the permissions of $($level.Path) could not be read: $($_.Exception.Message)"
        }
        if (-not $security.Owner -or $trusted -notcontains $security.Owner) {
            return "$($level.Path) is owned by $(Get-QuivPrincipalName $security.Owner)"
        }
        foreach ($entry in @($security.Entries)) {
            if ($GrantTypes -notcontains $entry.Type -and $DenyTypes -notcontains $entry.Type) {
                return "$($level.Path) holds an access entry of type $($entry.Type), which this script does not read"
            }
        }
        foreach ($right in $level.Rights) {
            $holder = Get-QuivRightHolder $security $right $trusted
            if ($null -ne $holder) {
                return "$($level.Path): $(Get-QuivPrincipalName $holder) may $($level.Words[[int]$right])"
            }
        }
    }
    return $null
}

# Throws unless Exe's Authenticode signature is Valid and made with the certificate that
# $SignerThumbprint names; does nothing while $SignerThumbprint is empty.
function Assert-QuivSigner([string]$Exe) {
    if (-not $SignerThumbprint) { return }
    $signature = Get-AuthenticodeSignature -LiteralPath $Exe
    $signer = if ($signature.SignerCertificate) { [string]$signature.SignerCertificate.Thumbprint } else { 'none' }
    if ([string]$signature.Status -ne 'Valid' -or $signer -ne ($SignerThumbprint -replace '\s', '')) {
        throw "ran nothing: $Exe is not signed by $SignerThumbprint (signature $($signature.Status), signer $signer)"
    }
}

# Returns the final path of Exe, which is what then runs, after checking that only
# administrators can change it; otherwise throws "ran nothing: ..." naming the path and the
# principal. Whatever runs as SYSTEM must be what only administrators can change, so the
# program is checked before every run.
function Assert-QuivProgramSafe([string]$Exe) {
    if (-not (Test-Path -LiteralPath $Exe -PathType Leaf)) { throw "no program at $Exe" }
    $final = Resolve-QuivFinalPath $Exe
    # Only a fixed drive, as the exe's own check: Microsoft, "GetDriveTypeW function":
    # "DRIVE_REMOVABLE The drive has removable media" (changed, perhaps, on another computer),
    # "DRIVE_REMOTE The drive is a remote (network) drive" (the server's accounts decide).
    $driveKind = Get-QuivDriveType ([IO.Path]::GetPathRoot($final))
    if ($driveKind -ne 'Fixed') { throw "ran nothing: $final is on a drive of the kind $driveKind, not a fixed drive" }
    $problem = Get-QuivProfileProblem @($Exe, $final)
    if (-not $problem) { $problem = Get-QuivLocationProblem $final }
    if ($problem) { throw "ran nothing: $problem" }
    Assert-QuivSigner $final
    return $final
}

# Runs the program at exactly the path Exe with Arguments and returns its standard output
# and exit code; what it writes to standard error is read and dropped, as Intune would count
# it as a script error. System.Diagnostics.Process takes the path as it stands: PowerShell's
# & would take a path whose file is gone for a wildcard ('w[1]\x.exe' runs 'w1\x.exe').
# The output is read as UTF-8, the report's encoding, whatever the console's code page.
function Invoke-QuivProgram([string]$Exe, [string]$Arguments) {
    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $Exe
    $start.Arguments = $Arguments
    $start.UseShellExecute = $false
    $start.CreateNoWindow = $true
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $start.StandardOutputEncoding = [System.Text.Encoding]::UTF8
    try { $process = [System.Diagnostics.Process]::Start($start) } catch {
        $cause = $_.Exception
        if ($cause.InnerException) { $cause = $cause.InnerException }
        throw "could not start ${Exe}: $($cause.Message)"
    }
    try {
        # Both streams at once, so that neither fills its pipe while the other is read.
        $output = $process.StandardOutput.ReadToEndAsync()
        $errors = $process.StandardError.ReadToEndAsync()
        if (-not $process.WaitForExit(120000)) {
            try { $process.Kill() } catch { }
            throw "$Exe $Arguments did not end within 120 seconds"
        }
        $process.WaitForExit()
        [void]$errors.Result
        return [pscustomobject]@{ Output = $output.Result; ExitCode = $process.ExitCode }
    } finally { $process.Dispose() }
}

# Returns the /status /json report of Exe, or throws. Only a report whose exitCode is the
# process's counts: a mistyped switch starts the program as the service, which prints nothing
# and ends with 0.
function Get-QuivReport([string]$Exe) {
    $Exe = Assert-QuivProgramSafe $Exe
    $run = Invoke-QuivProgram $Exe '/status /json'
    $json = [string]$run.Output
    $code = $run.ExitCode
    if (-not $json.Trim()) { throw "$Exe /status /json printed nothing (exit code $code)" }
    # One object, nothing else: 5.1 returns a JSON array as one object, 7 as its elements.
    $report = $null
    if ($json.TrimStart().StartsWith('{')) { try { $report = $json | ConvertFrom-Json } catch { } }
    if ($null -eq $report) { throw "$Exe /status /json printed no JSON object (exit code $code)" }
    if ($report.schema -ne 1) { throw "$Exe /status /json printed no report of schema 1" }
    if ($report.exitCode -ne $code) {
        throw "$Exe /status /json reports exit code $($report.exitCode) but ended with $code"
    }
    return $report
}

# The characters the exe's report escapes in text from outside (src/status/VisibleText.cpp),
# each list as the first and the last code point of each of its ranges: the exe's own further
# hidden ones (the controls, the line and paragraph separators, U+034F, the Hangul fillers, the
# variation selectors and the whole tag block), Unicode's format characters (general category
# Cf) and the combining marks (Mn, Mc and Me), of which the report shows the first
# CombiningMarksShown in a row and escapes each one after them. scripts/unicode-tables.sh writes
# these lines from the exe's sources and the Unicode Character Database, so that the scripts and
# the exe escape the same characters.
# Begin: written by scripts/unicode-tables.sh; do not change by hand.
# From DerivedGeneralCategory-15.0.0.txt and src/status/VisibleText.cpp and .h.
$HiddenRanges = @(
    0x0000, 0x001F,  0x007F, 0x009F,  0x034F, 0x034F,  0x115F, 0x1160
    0x2028, 0x2029,  0x3164, 0x3164,  0xFE00, 0xFE0F,  0xFFA0, 0xFFA0
    0xE0000, 0xE007F,  0xE0100, 0xE01EF
)
$FormatCharacters = @(
    0x00AD, 0x00AD,  0x0600, 0x0605,  0x061C, 0x061C,  0x06DD, 0x06DD
    0x070F, 0x070F,  0x0890, 0x0891,  0x08E2, 0x08E2,  0x180E, 0x180E
    0x200B, 0x200F,  0x202A, 0x202E,  0x2060, 0x2064,  0x2066, 0x206F
    0xFEFF, 0xFEFF,  0xFFF9, 0xFFFB,  0x110BD, 0x110BD,  0x110CD, 0x110CD
    0x13430, 0x1343F,  0x1BCA0, 0x1BCA3,  0x1D173, 0x1D17A,  0xE0001, 0xE0001
    0xE0020, 0xE007F
)
$CombiningMarks = @(
    0x0300, 0x036F,  0x0483, 0x0489,  0x0591, 0x05BD,  0x05BF, 0x05BF
    0x05C1, 0x05C2,  0x05C4, 0x05C5,  0x05C7, 0x05C7,  0x0610, 0x061A
    0x064B, 0x065F,  0x0670, 0x0670,  0x06D6, 0x06DC,  0x06DF, 0x06E4
    0x06E7, 0x06E8,  0x06EA, 0x06ED,  0x0711, 0x0711,  0x0730, 0x074A
    0x07A6, 0x07B0,  0x07EB, 0x07F3,  0x07FD, 0x07FD,  0x0816, 0x0819
    0x081B, 0x0823,  0x0825, 0x0827,  0x0829, 0x082D,  0x0859, 0x085B
    0x0898, 0x089F,  0x08CA, 0x08E1,  0x08E3, 0x0903,  0x093A, 0x093C
    0x093E, 0x094F,  0x0951, 0x0957,  0x0962, 0x0963,  0x0981, 0x0983
    0x09BC, 0x09BC,  0x09BE, 0x09C4,  0x09C7, 0x09C8,  0x09CB, 0x09CD
    0x09D7, 0x09D7,  0x09E2, 0x09E3,  0x09FE, 0x09FE,  0x0A01, 0x0A03
    0x0A3C, 0x0A3C,  0x0A3E, 0x0A42,  0x0A47, 0x0A48,  0x0A4B, 0x0A4D
    0x0A51, 0x0A51,  0x0A70, 0x0A71,  0x0A75, 0x0A75,  0x0A81, 0x0A83
    0x0ABC, 0x0ABC,  0x0ABE, 0x0AC5,  0x0AC7, 0x0AC9,  0x0ACB, 0x0ACD
    0x0AE2, 0x0AE3,  0x0AFA, 0x0AFF,  0x0B01, 0x0B03,  0x0B3C, 0x0B3C
    0x0B3E, 0x0B44,  0x0B47, 0x0B48,  0x0B4B, 0x0B4D,  0x0B55, 0x0B57
    0x0B62, 0x0B63,  0x0B82, 0x0B82,  0x0BBE, 0x0BC2,  0x0BC6, 0x0BC8
    0x0BCA, 0x0BCD,  0x0BD7, 0x0BD7,  0x0C00, 0x0C04,  0x0C3C, 0x0C3C
    0x0C3E, 0x0C44,  0x0C46, 0x0C48,  0x0C4A, 0x0C4D,  0x0C55, 0x0C56
    0x0C62, 0x0C63,  0x0C81, 0x0C83,  0x0CBC, 0x0CBC,  0x0CBE, 0x0CC4
    0x0CC6, 0x0CC8,  0x0CCA, 0x0CCD,  0x0CD5, 0x0CD6,  0x0CE2, 0x0CE3
    0x0CF3, 0x0CF3,  0x0D00, 0x0D03,  0x0D3B, 0x0D3C,  0x0D3E, 0x0D44
    0x0D46, 0x0D48,  0x0D4A, 0x0D4D,  0x0D57, 0x0D57,  0x0D62, 0x0D63
    0x0D81, 0x0D83,  0x0DCA, 0x0DCA,  0x0DCF, 0x0DD4,  0x0DD6, 0x0DD6
    0x0DD8, 0x0DDF,  0x0DF2, 0x0DF3,  0x0E31, 0x0E31,  0x0E34, 0x0E3A
    0x0E47, 0x0E4E,  0x0EB1, 0x0EB1,  0x0EB4, 0x0EBC,  0x0EC8, 0x0ECE
    0x0F18, 0x0F19,  0x0F35, 0x0F35,  0x0F37, 0x0F37,  0x0F39, 0x0F39
    0x0F3E, 0x0F3F,  0x0F71, 0x0F84,  0x0F86, 0x0F87,  0x0F8D, 0x0F97
    0x0F99, 0x0FBC,  0x0FC6, 0x0FC6,  0x102B, 0x103E,  0x1056, 0x1059
    0x105E, 0x1060,  0x1062, 0x1064,  0x1067, 0x106D,  0x1071, 0x1074
    0x1082, 0x108D,  0x108F, 0x108F,  0x109A, 0x109D,  0x135D, 0x135F
    0x1712, 0x1715,  0x1732, 0x1734,  0x1752, 0x1753,  0x1772, 0x1773
    0x17B4, 0x17D3,  0x17DD, 0x17DD,  0x180B, 0x180D,  0x180F, 0x180F
    0x1885, 0x1886,  0x18A9, 0x18A9,  0x1920, 0x192B,  0x1930, 0x193B
    0x1A17, 0x1A1B,  0x1A55, 0x1A5E,  0x1A60, 0x1A7C,  0x1A7F, 0x1A7F
    0x1AB0, 0x1ACE,  0x1B00, 0x1B04,  0x1B34, 0x1B44,  0x1B6B, 0x1B73
    0x1B80, 0x1B82,  0x1BA1, 0x1BAD,  0x1BE6, 0x1BF3,  0x1C24, 0x1C37
    0x1CD0, 0x1CD2,  0x1CD4, 0x1CE8,  0x1CED, 0x1CED,  0x1CF4, 0x1CF4
    0x1CF7, 0x1CF9,  0x1DC0, 0x1DFF,  0x20D0, 0x20F0,  0x2CEF, 0x2CF1
    0x2D7F, 0x2D7F,  0x2DE0, 0x2DFF,  0x302A, 0x302F,  0x3099, 0x309A
    0xA66F, 0xA672,  0xA674, 0xA67D,  0xA69E, 0xA69F,  0xA6F0, 0xA6F1
    0xA802, 0xA802,  0xA806, 0xA806,  0xA80B, 0xA80B,  0xA823, 0xA827
    0xA82C, 0xA82C,  0xA880, 0xA881,  0xA8B4, 0xA8C5,  0xA8E0, 0xA8F1
    0xA8FF, 0xA8FF,  0xA926, 0xA92D,  0xA947, 0xA953,  0xA980, 0xA983
    0xA9B3, 0xA9C0,  0xA9E5, 0xA9E5,  0xAA29, 0xAA36,  0xAA43, 0xAA43
    0xAA4C, 0xAA4D,  0xAA7B, 0xAA7D,  0xAAB0, 0xAAB0,  0xAAB2, 0xAAB4
    0xAAB7, 0xAAB8,  0xAABE, 0xAABF,  0xAAC1, 0xAAC1,  0xAAEB, 0xAAEF
    0xAAF5, 0xAAF6,  0xABE3, 0xABEA,  0xABEC, 0xABED,  0xFB1E, 0xFB1E
    0xFE00, 0xFE0F,  0xFE20, 0xFE2F,  0x101FD, 0x101FD,  0x102E0, 0x102E0
    0x10376, 0x1037A,  0x10A01, 0x10A03,  0x10A05, 0x10A06,  0x10A0C, 0x10A0F
    0x10A38, 0x10A3A,  0x10A3F, 0x10A3F,  0x10AE5, 0x10AE6,  0x10D24, 0x10D27
    0x10EAB, 0x10EAC,  0x10EFD, 0x10EFF,  0x10F46, 0x10F50,  0x10F82, 0x10F85
    0x11000, 0x11002,  0x11038, 0x11046,  0x11070, 0x11070,  0x11073, 0x11074
    0x1107F, 0x11082,  0x110B0, 0x110BA,  0x110C2, 0x110C2,  0x11100, 0x11102
    0x11127, 0x11134,  0x11145, 0x11146,  0x11173, 0x11173,  0x11180, 0x11182
    0x111B3, 0x111C0,  0x111C9, 0x111CC,  0x111CE, 0x111CF,  0x1122C, 0x11237
    0x1123E, 0x1123E,  0x11241, 0x11241,  0x112DF, 0x112EA,  0x11300, 0x11303
    0x1133B, 0x1133C,  0x1133E, 0x11344,  0x11347, 0x11348,  0x1134B, 0x1134D
    0x11357, 0x11357,  0x11362, 0x11363,  0x11366, 0x1136C,  0x11370, 0x11374
    0x11435, 0x11446,  0x1145E, 0x1145E,  0x114B0, 0x114C3,  0x115AF, 0x115B5
    0x115B8, 0x115C0,  0x115DC, 0x115DD,  0x11630, 0x11640,  0x116AB, 0x116B7
    0x1171D, 0x1172B,  0x1182C, 0x1183A,  0x11930, 0x11935,  0x11937, 0x11938
    0x1193B, 0x1193E,  0x11940, 0x11940,  0x11942, 0x11943,  0x119D1, 0x119D7
    0x119DA, 0x119E0,  0x119E4, 0x119E4,  0x11A01, 0x11A0A,  0x11A33, 0x11A39
    0x11A3B, 0x11A3E,  0x11A47, 0x11A47,  0x11A51, 0x11A5B,  0x11A8A, 0x11A99
    0x11C2F, 0x11C36,  0x11C38, 0x11C3F,  0x11C92, 0x11CA7,  0x11CA9, 0x11CB6
    0x11D31, 0x11D36,  0x11D3A, 0x11D3A,  0x11D3C, 0x11D3D,  0x11D3F, 0x11D45
    0x11D47, 0x11D47,  0x11D8A, 0x11D8E,  0x11D90, 0x11D91,  0x11D93, 0x11D97
    0x11EF3, 0x11EF6,  0x11F00, 0x11F01,  0x11F03, 0x11F03,  0x11F34, 0x11F3A
    0x11F3E, 0x11F42,  0x13440, 0x13440,  0x13447, 0x13455,  0x16AF0, 0x16AF4
    0x16B30, 0x16B36,  0x16F4F, 0x16F4F,  0x16F51, 0x16F87,  0x16F8F, 0x16F92
    0x16FE4, 0x16FE4,  0x16FF0, 0x16FF1,  0x1BC9D, 0x1BC9E,  0x1CF00, 0x1CF2D
    0x1CF30, 0x1CF46,  0x1D165, 0x1D169,  0x1D16D, 0x1D172,  0x1D17B, 0x1D182
    0x1D185, 0x1D18B,  0x1D1AA, 0x1D1AD,  0x1D242, 0x1D244,  0x1DA00, 0x1DA36
    0x1DA3B, 0x1DA6C,  0x1DA75, 0x1DA75,  0x1DA84, 0x1DA84,  0x1DA9B, 0x1DA9F
    0x1DAA1, 0x1DAAF,  0x1E000, 0x1E006,  0x1E008, 0x1E018,  0x1E01B, 0x1E021
    0x1E023, 0x1E024,  0x1E026, 0x1E02A,  0x1E08F, 0x1E08F,  0x1E130, 0x1E136
    0x1E2AE, 0x1E2AE,  0x1E2EC, 0x1E2EF,  0x1E4EC, 0x1E4EF,  0x1E8D0, 0x1E8D6
    0x1E944, 0x1E94A,  0xE0100, 0xE01EF
)
$CombiningMarksShown = 4
# End: written by scripts/unicode-tables.sh.

# Returns a .NET pattern that matches one character of Ranges (the first and the last code point
# of each range in turn). .NET's regular expressions read UTF-16 code units, in Windows
# PowerShell 5.1 as well, so a character past U+FFFF is matched as its surrogate pair: its high
# surrogate, then a class of the low surrogates that follow it within the ranges. The ranges are
# spelled out rather than asked of \p{Cf}, so that an older .NET's Unicode data changes nothing.
function ConvertTo-QuivPattern([int[]]$Ranges) {
    $single = ''
    $lows = [ordered]@{}
    for ($i = 0; $i -lt $Ranges.Count; $i += 2) {
        $first = $Ranges[$i]
        $last = $Ranges[$i + 1]
        if ($first -le 0xFFFF) {
            $single += '\u{0:x4}-\u{1:x4}' -f $first, [Math]::Min($last, 0xFFFF)
            $first = 0x10000
        }
        # Each 1,024 code points from U+10000 on share one high surrogate.
        for ($at = $first; $at -le $last; $at = $end + 1) {
            $end = [Math]::Min($last, $at -bor 0x3FF)
            $high = '{0:x4}' -f (0xD800 + (($at - 0x10000) -shr 10))
            $lows[$high] += '\u{0:x4}-\u{1:x4}' -f (0xDC00 + ($at -band 0x3FF)), (0xDC00 + ($end -band 0x3FF))
        }
    }
    $choices = @()
    if ($single) { $choices += "[$single]" }
    foreach ($high in $lows.Keys) { $choices += '\u{0}[{1}]' -f $high, $lows[$high] }
    return '(?:' + ($choices -join '|') + ')'
}

# Returns Text as the exe's report shows text from outside: each hidden character, and each
# combining mark after the first CombiningMarksShown in a row, as \u and four hex digits, one past
# U+FFFF as its UTF-16 pair ('\udb40\udc41'). A surrogate without its partner is no character, as
# a byte that is no UTF-8 is none to the exe, and becomes U+FFFD as that byte does there.
function ConvertTo-QuivVisible([string]$Text) {
    $hidden = ConvertTo-QuivPattern ($HiddenRanges + $FormatCharacters)
    $mark = ConvertTo-QuivPattern $CombiningMarks
    # A mark is escaped when the CombiningMarksShown code points just before it are marks too.
    $lateMark = '(?<=' + $mark + '{' + $CombiningMarksShown + '})' + $mark
    $alone = '[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]'
    $escape = {
        param($m)
        if ($m.Value.Length -eq 1 -and [char]::IsSurrogate($m.Value[0])) { return [string][char]0xFFFD }
        -join @(foreach ($unit in $m.Value.ToCharArray()) { '\u{0:x4}' -f [int]$unit })
    }
    return [regex]::Replace($Text, "$hidden|$lateMark|$alone", $escape)
}

# Writes Text as one line for the portal: its line breaks and tabs become blanks, and it is
# shown as ConvertTo-QuivVisible shows it, because a report's texts come from outside (a service
# path, a name), then cut to MaxLine characters, never between the two halves of a surrogate pair.
function Write-QuivLine([string]$Text) {
    $flat = [regex]::Replace($Text, '[\t\n\r]', ' ')
    $line = ((ConvertTo-QuivVisible $flat) -replace '\s+', ' ').Trim()
    if ($line.Length -gt $MaxLine) {
        $cut = $MaxLine - 3
        if ([char]::IsHighSurrogate($line[$cut - 1])) { $cut-- }
        $line = $line.Substring(0, $cut) + '...'
    }
    Write-Output $line
}
