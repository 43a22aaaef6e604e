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

# Writes Text as one line for the portal. Line breaks and tabs become blanks. Every other
# control, the bidi controls and the line separators are shown as \u and four hex digits, as
# /status shows them in its text report, because a report's texts come from outside (a
# service path, a name).
function Write-QuivLine([string]$Text) {
    $hidden = '[\x00-\x08\x0B\x0C\x0E-\x1F\x7F-\x9F\u061C\u200E\u200F\u2028-\u202E\u2066-\u2069]'
    $shown = [regex]::Replace($Text, $hidden, { param($m) '\u{0:x4}' -f [int][char]$m.Value })
    $line = ($shown -replace '\s+', ' ').Trim()
    if ($line.Length -gt $MaxLine) { $line = $line.Substring(0, $MaxLine - 3) + '...' }
    Write-Output $line
}
