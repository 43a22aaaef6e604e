# Both Intune scripts check where the program lies before they run it, by the rules of the
# exe's own location check: the owner and the DACL of the file and of every folder up to the
# root, read from the raw security descriptor Get-Acl holds (mocked by descriptors laid out
# as Windows keeps them: owner, plain, object, callback, audit and unknown entries, flags),
# links followed to the final path, no program inside a user profile, and the optional
# signer pin. A refusal runs nothing, changes nothing and ends with 1 in one line naming the
# path and the principal.
BeforeDiscovery { . (Join-Path $PSScriptRoot 'Support.ps1') }
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $programFiles = Use-FakeProgramFiles
    $inEffect = @{ Out = (New-Report 0); Code = 0 }
    $stopped = @{ Out = (New-Report 2 @(New-Finding 'service-stopped' 'fixable' 'Service stopped.') 'the service is stopped' -State 'stopped'); Code = 2 }
    $exe = New-FakeProgram $programFiles @($inEffect)
    $pathOf = @{
        file = $exe; folder = Split-Path -Parent $exe; parent = $programFiles; root = [IO.Path]::GetPathRoot($exe)
    }
    # The security of each path as Get-Acl would give it; any path not named has Program Files'.
    $script:acls = @{}
    function Invoke-Checked([string]$Script, [object[]]$Runs = @($inEffect)) {
        New-FakeProgram $programFiles $Runs | Out-Null
        Invoke-Shipped $Script
    }
    function Assert-Refused($Run, [string]$Says) {
        $Run.ExitCode | Should -Be 1
        $Run.Lines | Should -Be @("Quiventhalmor: ran nothing: $Says")
        $Run.Others | Should -BeNullOrEmpty
        Get-FakeCalls $exe | Should -HaveCount 0
    }
}

Describe 'The location check' {
    BeforeEach {
        $script:acls = @{}
        Mock Get-Acl { if ($acls.ContainsKey($LiteralPath)) { New-Security $acls[$LiteralPath] } else { New-Security $SafeSddl } }
        Mock Get-QuivProfileFolders { }
        Mock Get-QuivDriveType { 'Fixed' }
        Mock Get-QuivRegistryValue { }
        Mock Set-Service { }
        Mock Start-Service { }
        Mock Resume-Service { }
        Mock Remove-QuivRegistryValue { }
    }

    # Each row sets the security of one level (the file, its folder, the folder above, the
    # root); says is the refusal after the path, and an empty one means the program runs.
    It '<level>, <sddl>: <why>' -ForEach @(
        @{ level = 'file'; sddl = $SafeSddl; says = ''; why = 'as in Program Files, it runs' }
        @{ level = 'file'; sddl = 'O:BU(A;;FA;;;SY)'; says = ' is owned by S-1-5-32-545'; why = 'an owner outside the trusted ones' }
        @{ level = 'folder'; sddl = 'O:(A;;FA;;;SY)'; says = ' is owned by an unknown account'; why = 'no owner' }
        @{ level = 'file'; sddl = 'O:SY(A;;FA;;;SY)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may change the file'; why = 'write' }
        @{ level = 'file'; sddl = 'O:SY(A;;0x4;;;AU)'; says = ': S-1-5-11 may append to the file'; why = 'append' }
        @{ level = 'file'; sddl = 'O:SY(A;;SD;;;BU)'; says = ': S-1-5-32-545 may delete or rename the file'; why = 'delete' }
        @{ level = 'file'; sddl = 'O:SY(A;;GW;;;BU)'; says = ': S-1-5-32-545 may change the file'; why = 'GENERIC_WRITE, mapped' }
        @{ level = 'file'; sddl = 'O:SY(A;;GR;;;BU)(A;;GX;;;BU)'; says = ''; why = 'GENERIC_READ and GENERIC_EXECUTE change nothing' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'add a file beside the exe' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x4;;;WD)'; says = ': S-1-1-0 may add folders'; why = 'add a folder beside the exe' }
        @{ level = 'parent'; sddl = 'O:SY(A;;0x2;;;BU)(A;;0x4;;;BU)'; says = ''; why = 'adding files further up is harmless' }
        @{ level = 'parent'; sddl = 'O:SY(A;;0x40;;;BU)'; says = ': S-1-5-32-545 may delete or rename what is in it'; why = 'delete-child' }
        @{ level = 'parent'; sddl = 'O:SY(A;;SD;;;BU)'; says = ': S-1-5-32-545 may delete or rename the folder'; why = 'delete a folder on the way' }
        @{ level = 'root'; sddl = 'O:SY(A;;SD;;;BU)'; says = ''; why = 'a root cannot be deleted' }
        @{ level = 'root'; sddl = 'O:SY(A;;WD;;;BU)'; says = ': S-1-5-32-545 may change the permissions'; why = 'WRITE_DAC' }
        @{ level = 'root'; sddl = 'O:SY(A;;WO;;;AU)'; says = ': S-1-5-11 may change the owner'; why = 'WRITE_OWNER' }
        @{ level = 'root'; sddl = 'O:SY(A;;GA;;;WD)'; says = ': S-1-1-0 may delete or rename what is in it'; why = 'GENERIC_ALL, lowest right first' }
        @{ level = 'folder'; sddl = 'O:TI(A;;FA;;;TI)(A;;FA;;;BA)(A;;FA;;;SY)'; says = ''; why = 'TrustedInstaller, Administrators, SYSTEM' }
        @{ level = 'folder'; sddl = 'O:SY(A;OICIIO;GA;;;CO)(A;OICIIO;0x2;;;BU)'; says = ''; why = 'inherit-only grants do not apply here' }
        @{ level = 'folder'; sddl = 'O:SY(A;ID;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an inherited grant counts' }
        @{ level = 'folder'; sddl = 'O:SY(A;;FA;;;CO)(A;;FA;;;OW)'; says = ''; why = 'CREATOR OWNER and OWNER RIGHTS are the trusted owner' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;BU)(A;;0x2;;;BU)'; says = ''; why = 'denied first to the same SID' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;BU)(D;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial after the grant comes too late' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;WD)(A;;0x2;;;BU)'; says = ''; why = 'denied first to Everyone' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;WD)(A;;0x2;;;AN)'; says = ': S-1-5-7 may add files'; why = 'Everyone is no ANONYMOUS LOGON' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x2;;;AU)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial of another group may miss members' }
        @{ level = 'folder'; sddl = 'O:SY(D;IO;0x2;;;BU)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an inherit-only denial does not apply' }
        @{ level = 'folder'; sddl = 'O:SY(D;;0x4;;;BU)(A;;0x6;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a denial of another right' }
        @{ level = 'folder'; sddl = 'O:SY(A;;0x2;;;S-1-5-21-1-2-3-1001)'; says = ': S-1-5-21-1-2-3-1001 may add files'; why = 'an account of its own' }
        @{ level = 'folder'; sddl = 'O:SY(XD;;FA;;;BU;(x))(A;;FA;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'a conditional denial may not apply' }
        @{ level = 'folder'; sddl = 'O:SY(OD;;0x2;;;BU)(A;;0x2;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an object denial protects nothing' }
        @{ level = 'folder'; sddl = 'O:SY(OA;;FA;;;BU)'; says = ': S-1-5-32-545 may add files'; why = 'an object grant counts' }
        @{ level = 'folder'; sddl = 'O:SY(OA;;FA;bf967aba-0de6-11d0-a285-00aa003049e2;;BU)'; says = ': S-1-5-32-545 may add files'
            why = 'an object grant with a GUID before its SID' }
        @{ level = 'folder'; sddl = 'O:SY(XA;;0x2;;;BU;(x))'; says = ': S-1-5-32-545 may add files'; why = 'a conditional grant may apply' }
        @{ level = 'folder'; sddl = 'O:SY(ZA;;0x4;bf967aba-0de6-11d0-a285-00aa003049e2;bf967a86-0de6-11d0-a285-00aa003049e2;AU;(x))'
            says = ': S-1-5-11 may add folders'; why = 'a conditional object grant with both GUIDs' }
        @{ level = 'file'; sddl = 'O:SY(A;;FA;;;SY)(AU;;FA;;;WD)'; says = ' holds an access entry of type 2, which this script does not read'
            why = 'an audit entry in a DACL refuses' }
        @{ level = 'parent'; sddl = 'O:SY(A;;FA;;;SY)(AL;;FA;;;WD)'; says = ' holds an access entry of type 3, which this script does not read'
            why = 'an alarm entry in a DACL refuses' }
        @{ level = 'root'; sddl = 'O:SY(A;;FA;;;SY)(0x11;;0x1;;;WD)'; says = ' holds an access entry of type 17, which this script does not read'
            why = 'a type nothing here knows refuses' }
        @{ level = 'file'; sddl = 'O:SY D:NO_ACCESS_CONTROL'; says = ': S-1-1-0 may change the file'; why = 'no DACL grants everyone everything' }
        @{ level = 'file'; sddl = 'O:SY(A;;0xFFFFFFFF;;;WD)'; says = ': S-1-1-0 may change the file'; why = 'no DACL as .NET hands it on' }
    ) {
        $path = $pathOf[$level]
        $acls[$path] = $sddl
        foreach ($file in $Detect, $Remediate) {
            $run = Invoke-Checked $file @($stopped, $inEffect)
            if ($says) {
                Assert-Refused $run "$path$says"
                Should -Invoke Start-Service -Times 0 -Exactly -Scope It
                Should -Invoke Set-Service -Times 0 -Exactly -Scope It
            } else {
                $run.Lines[0] | Should -Not -BeLike '*ran nothing*'
                Get-FakeCalls $exe | Should -Not -BeNullOrEmpty
            }
        }
    }
}

Describe 'A descriptor that cannot be read' {
    BeforeEach {
        Mock Get-QuivProfileFolders { }
        Mock Get-QuivDriveType { 'Fixed' }
        Mock Get-QuivRegistryValue { }
        Mock Set-Service { }
        Mock Start-Service { }
    }

    # A descriptor cut short runs past its bytes: the check refuses rather than read less.
    It 'cut after <cut> bytes: refuses, naming the path' -ForEach @(
        @{ cut = 10; says = 'the security descriptor ends too early' }
        @{ cut = 30; says = 'a SID runs past its entry' }
        @{ cut = 60; says = 'the security descriptor ends too early' }
    ) {
        $whole = (New-Security 'O:SY(A;;FA;;;SY)(A;;0x1200a9;;;BU)').Bytes
        $script:cutBytes = [byte[]]$whole[0..($cut - 1)]
        Mock Get-Acl {
            $short = [pscustomobject]@{ Bytes = $cutBytes }
            $short | Add-Member ScriptMethod GetSecurityDescriptorBinaryForm { , $this.Bytes }
            $short
        } -ParameterFilter { $LiteralPath -eq $exe }
        Mock Get-Acl { New-Security $SafeSddl } -ParameterFilter { $LiteralPath -ne $exe }
        foreach ($file in $Detect, $Remediate) {
            Assert-Refused (Invoke-Checked $file) "the permissions of $exe could not be read: $says"
        }
    }
}

Describe 'Links, profiles and the signer' {
    BeforeAll {
        # Program Files' security everywhere but in the folder Open, where Users may add files.
        $open = Join-Path $TestDrive 'Open'
        $openFolder = Join-Path $open 'Quiventhalmor'
        function Set-Image([string]$Image) { $script:registeredImage = $Image }
    }
    BeforeEach {
        Mock Get-Acl { if ($LiteralPath -eq $openFolder) { New-Security 'O:SY(A;;FA;;;SY)(A;;0x2;;;BU)' } else { New-Security $SafeSddl } }
        Mock Get-QuivProfileFolders { }
        Mock Get-QuivDriveType { 'Fixed' }
        $script:registeredImage = $null
        Mock Get-QuivRegistryValue { $registeredImage } -ParameterFilter { $Name -eq 'ImagePath' -and -not $Kind }
        Mock Get-AuthenticodeSignature { throw 'no signature asked for' }
        foreach ($name in 'Linked', 'Chained', 'Relative', 'Tools', 'Program Files') {
            Remove-Item -Recurse -Force -LiteralPath (Join-Path $TestDrive $name) -ErrorAction SilentlyContinue
        }
        $script:target = New-FakeProgram $open @($inEffect)
    }

    # Each link is made below TestDrive; the ImagePath goes through it.
    It 'through <through>: checks and names <names>' -ForEach @(
        @{ through = 'a folder link'; image = 'Linked/Quiventhalmor/Quiventhalmor.exe'; names = 'the target'
            links = @{ Linked = '<open>' } }
        @{ through = 'a relative folder link'; image = 'Relative/Quiventhalmor/Quiventhalmor.exe'; names = 'the target'
            links = @{ Relative = 'Open' } }
        @{ through = 'two links in a row'; image = 'Chained/Quiventhalmor/Quiventhalmor.exe'; names = 'the target'
            links = [ordered]@{ Linked = '<open>'; Chained = '<TestDrive>/Linked' } }
        @{ through = 'a link to the file'; image = 'Program Files/Quiventhalmor/Quiventhalmor.exe'; names = 'the target'
            links = @{ 'Program Files/Quiventhalmor/Quiventhalmor.exe' = '<open>/Quiventhalmor/Quiventhalmor.exe' } }
    ) {
        foreach ($link in $links.Keys) {
            $at = Join-Path $TestDrive $link
            New-Item -ItemType Directory -Force -Path (Split-Path -Parent $at) | Out-Null
            $to = $links[$link].Replace('<open>', $open).Replace('<TestDrive>', $TestDrive)
            New-Item -ItemType SymbolicLink -Path $at -Value $to | Out-Null
        }
        Set-Image (Join-Path $TestDrive $image)
        foreach ($file in $Detect, $Remediate) {
            $run = Invoke-Shipped $file
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -Be @("Quiventhalmor: ran nothing: ${openFolder}: S-1-5-32-545 may add files")
            Get-FakeCalls $target | Should -HaveCount 0
        }
    }

    It 'a link whose own folder others may change: the final path is checked and run' {
        # Open is safe now; the folder the link lies in is not, and is never asked.
        Mock Get-Acl { if ($LiteralPath -like "$TestDrive/Tools*") { New-Security 'O:BU' } else { New-Security $SafeSddl } }
        New-Item -ItemType Directory -Force -Path (Join-Path $TestDrive 'Tools') | Out-Null
        New-Item -ItemType SymbolicLink -Path (Join-Path $TestDrive 'Tools/Linked') -Value $open | Out-Null
        Set-Image (Join-Path $TestDrive 'Tools/Linked/Quiventhalmor/Quiventhalmor.exe')
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 0
        Get-FakeCalls $target | Should -Be @('/status /json')
        Should -Invoke Get-Acl -ParameterFilter { $LiteralPath -like "$TestDrive/Tools*" } -Times 0 -Exactly
        Should -Invoke Get-Acl -ParameterFilter { $LiteralPath -eq $target } -Times 1 -Exactly
    }

    # The file is there while it is checked and gone when it is started; a start that read the
    # path as a wildcard would run the other program, whose name the brackets match.
    It 'a program at w[1] that is gone when it starts: w1 beside it does not run' {
        $bracketed = New-FakeProgramAt (Join-Path $TestDrive 'w[1]/Quiventhalmor.exe') @($inEffect)
        $plain = New-FakeProgramAt (Join-Path $TestDrive 'w1/Quiventhalmor.exe') @($inEffect)
        $root = [IO.Path]::GetPathRoot($bracketed)
        Mock Get-Acl {
            if ($LiteralPath -eq $root) { Remove-Item -Recurse -Force -LiteralPath (Split-Path -Parent $bracketed) }
            New-Security $SafeSddl
        }
        Set-Image $bracketed
        foreach ($file in $Detect, $Remediate) {
            New-FakeProgramAt $bracketed @($inEffect) | Out-Null
            $run = Invoke-Shipped $file
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -HaveCount 1
            $run.Lines[0].StartsWith("Quiventhalmor: could not start ${bracketed}: ") | Should -BeTrue -Because $run.Lines[0]
            Get-FakeCalls $plain | Should -HaveCount 0
        }
    }

    It 'a program on a drive of the kind <kind>: runs nothing' -ForEach @(
        @{ kind = 'Removable' }, @{ kind = 'Network' }, @{ kind = 'CDRom' }, @{ kind = 'Ram' }, @{ kind = 'Unknown' }
    ) {
        Mock Get-QuivDriveType { $kind } -ParameterFilter { $Root -eq [IO.Path]::GetPathRoot($exe) }
        New-FakeProgram $programFiles @($inEffect) | Out-Null
        Set-Image $exe
        foreach ($file in $Detect, $Remediate) {
            Assert-Refused (Invoke-Shipped $file) "$exe is on a drive of the kind $kind, not a fixed drive"
        }
    }

    # The scripts as an administrator sets the pin: the one line at the top, edited.
    It 'pinned to <pin>, a signature <status> by <signer>: <outcome>' -ForEach @(
        @{ pin = 'AB12CD'; status = 'Valid'; signer = 'AB12CD'; outcome = 'runs' }
        @{ pin = 'ab 12 cd'; status = 'Valid'; signer = 'AB12CD'; outcome = 'runs' }
        @{ pin = 'AB12CD'; status = 'Valid'; signer = 'FFFF00'; outcome = 'refused' }
        @{ pin = 'AB12CD'; status = 'HashMismatch'; signer = 'AB12CD'; outcome = 'refused' }
        @{ pin = 'AB12CD'; status = 'NotSigned'; signer = $null; outcome = 'refused' }
        @{ pin = 'AB12CD'; status = 'UnknownError'; signer = 'AB12CD'; outcome = 'refused' }
    ) {
        Mock Get-AuthenticodeSignature {
            [pscustomobject]@{ Status = $status; SignerCertificate = $(if ($signer) { [pscustomobject]@{ Thumbprint = $signer } }) }
        }
        New-FakeProgram $programFiles @($inEffect) | Out-Null
        Set-Image $exe
        foreach ($file in $Detect, $Remediate) {
            $pinned = Join-Path $TestDrive "pinned-$(Split-Path -Leaf $file)"
            $text = Get-Content -Raw -LiteralPath $file
            $text.Contains("`n`$SignerThumbprint = ''`n") | Should -BeTrue -Because 'the guide says to edit that line'
            Set-Content -LiteralPath $pinned -Value $text.Replace("`n`$SignerThumbprint = ''`n", "`n`$SignerThumbprint = '$pin'`n")
            $run = Invoke-Shipped $pinned
            if ($outcome -eq 'runs') {
                $run.Lines[0] | Should -Not -BeLike '*ran nothing*'
                Get-FakeCalls $exe | Should -Not -BeNullOrEmpty
                continue
            }
            $shown = if ($signer) { $signer } else { 'none' }
            Assert-Refused $run "$exe is not signed by $pin (signature $status, signer $shown)"
        }
        Should -Invoke Get-AuthenticodeSignature -ParameterFilter { $LiteralPath -eq $exe } -Times 2 -Exactly
    }

    It 'without a pin no signature is asked for' {
        New-FakeProgram $programFiles @($inEffect) | Out-Null
        Set-Image $exe
        (Invoke-Shipped $Detect).ExitCode | Should -Be 0
        Should -Invoke Get-AuthenticodeSignature -Times 0 -Exactly
    }
}

# The user profiles as the exe's own check lists them, from ProfileList as the registry holds
# it (mocked): its ProfilesDirectory, Public and Default, each account's ProfileImagePath, the
# running account's USERPROFILE, and where each leads through links (made on Linux's file
# system). A program in any of them, as registered or where it leads, is refused.
Describe 'The user profiles, as ProfileList lists them' {
    BeforeAll {
        $listKey = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList'
        $admin = 'S-1-5-21-1-2-3-500'
    }
    BeforeEach {
        Mock Get-Acl { New-Security $SafeSddl }
        Mock Get-QuivDriveType { 'Fixed' }
        $script:registeredImage = $null
        Mock Get-QuivRegistryValue { $registeredImage } -ParameterFilter { $Name -eq 'ImagePath' -and -not $Kind }
        Mock Get-QuivRegistryValue { $profileValues[$Name] } -ParameterFilter { $Path -eq $listKey }
        Mock Get-QuivRegistryValue { $accounts[$Path.Substring($listKey.Length + 1)] } -ParameterFilter {
            $Path.StartsWith("$listKey\") -and $Name -eq 'ProfileImagePath'
        }
        Mock Get-QuivRegistrySubKeys { @($accounts.Keys) } -ParameterFilter { $Path -eq $listKey }
        foreach ($name in @(Get-ChildItem -LiteralPath $TestDrive | ForEach-Object Name)) {
            if ($name -ne 'Program Files') { Remove-Item -Recurse -Force -LiteralPath (Join-Path $TestDrive $name) }
        }
        $script:savedProfile = $env:USERPROFILE
        $env:USERPROFILE = $null
    }
    AfterEach { $env:USERPROFILE = $savedProfile }

    # In each row exe is where the program is registered and placed where it lies when a link
    # leads elsewhere; links maps each link to its target below TestDrive; list changes
    # ProfileList's values from Windows' usual ones; says names the folder and whose it is.
    It 'a program <where>: <outcome>' -ForEach @(
        @{ where = 'in an account''s Downloads'; exe = 'Users/admin/Downloads/Quiventhalmor.exe'; outcome = 'refused'
            says = 'Users/admin, the profile of S-1-5-21-1-2-3-500' }
        @{ where = 'in a profile listed in other letters'; exe = 'Users/admin/Quiventhalmor.exe'; outcome = 'refused'
            list = @{ account = 'USERS/ADMIN' }; says = 'USERS/ADMIN, the profile of S-1-5-21-1-2-3-500' }
        @{ where = 'in a profile listed with a closing backslash'; exe = 'Users/admin/Quiventhalmor.exe'; outcome = 'refused'
            list = @{ account = 'Users/admin\' }; says = 'Users/admin, the profile of S-1-5-21-1-2-3-500' }
        @{ where = 'in Public below the profiles folder'; exe = 'Users/Public/Quiventhalmor.exe'; outcome = 'refused'
            says = 'Users/Public, the Public profile' }
        @{ where = 'in Public moved outside the profiles folder'; exe = 'Shared/Quiventhalmor.exe'; outcome = 'refused'
            list = @{ Public = 'Shared' }; says = 'Shared, the Public profile' }
        @{ where = 'in Default moved outside the profiles folder'; exe = 'Template/Quiventhalmor.exe'; outcome = 'refused'
            list = @{ Default = 'Template' }; says = 'Template, the Default profile' }
        @{ where = 'under the profiles folder in no listed account''s folder'; exe = 'Users/gone/Quiventhalmor.exe'
            outcome = 'refused'; says = 'Users, the user profiles' }
        @{ where = 'in the profiles folder moved elsewhere'; exe = 'Data/Profiles/x/Quiventhalmor.exe'; outcome = 'refused'
            list = @{ ProfilesDirectory = 'Data/Profiles' }; says = 'Data/Profiles, the user profiles' }
        @{ where = 'through a link inside a profile that leads out of it'; exe = 'Users/admin/link/Quiventhalmor.exe'
            placed = 'Tools/Quiventhalmor.exe'; links = @{ 'Users/admin/link' = 'Tools' }; outcome = 'refused'
            says = 'Users/admin, the profile of S-1-5-21-1-2-3-500' }
        @{ where = 'through a link into a profile'; exe = 'Tools/Quiventhalmor.exe'; placed = 'Users/admin/Downloads/Quiventhalmor.exe'
            links = @{ Tools = 'Users/admin/Downloads' }; outcome = 'refused'; says = 'Users/admin, the profile of S-1-5-21-1-2-3-500' }
        @{ where = 'in a profile moved by a link'; exe = 'Moved/anna/Quiventhalmor.exe'; links = @{ 'Users/anna' = 'Moved/anna' }
            list = @{ anna = 'Users/anna' }; outcome = 'refused'; says = 'Moved/anna, the profile of S-1-5-21-1-2-3-1001' }
        @{ where = 'in the running account''s own profile'; exe = 'Own/Quiventhalmor.exe'; list = @{ own = 'Own' }
            outcome = 'refused'; says = 'Own, the profile of the account running this script' }
        @{ where = 'in a folder whose name only begins like the profiles folder'; exe = 'UsersData/Quiventhalmor.exe'; outcome = 'runs' }
    ) {
        $values = @{ ProfilesDirectory = 'Users'; Public = 'Users/Public'; Default = 'Users/Default'; account = 'Users/admin' }
        if ($list) { foreach ($k in $list.Keys) { $values[$k] = $list[$k] } }
        $script:profileValues = @{}
        foreach ($name in 'ProfilesDirectory', 'Public', 'Default') { $profileValues[$name] = "$TestDrive/$($values[$name])" }
        $script:accounts = [ordered]@{ $admin = "$TestDrive/$($values.account)" }
        if ($values.anna) { $accounts['S-1-5-21-1-2-3-1001'] = "$TestDrive/$($values.anna)" }
        if ($values.own) { $env:USERPROFILE = "$TestDrive/$($values.own)" }
        $fake = New-FakeProgramAt (Join-Path $TestDrive $(if ($placed) { $placed } else { $exe })) @($inEffect)
        if ($links) {
            foreach ($link in $links.Keys) {
                $at = Join-Path $TestDrive $link
                New-Item -ItemType Directory -Force -Path (Split-Path -Parent $at) | Out-Null
                New-Item -ItemType Directory -Force -Path (Join-Path $TestDrive $links[$link]) | Out-Null
                New-Item -ItemType SymbolicLink -Path $at -Value (Join-Path $TestDrive $links[$link]) | Out-Null
            }
        }
        $script:registeredImage = Join-Path $TestDrive $exe
        foreach ($file in $Detect, $Remediate) {
            $run = Invoke-Shipped $file
            $run.Lines | Should -HaveCount 1
            if ($outcome -eq 'runs') {
                $run.Lines[0] | Should -Not -BeLike '*ran nothing*'
                Get-FakeCalls $fake | Should -Not -BeNullOrEmpty
                continue
            }
            $run.ExitCode | Should -Be 1
            $run.Lines[0] | Should -BeLike ("Quiventhalmor: ran nothing: * lies in $TestDrive/$($says): " +
                'copy the exe into C:\Program Files\Quiventhalmor\ first')
            Get-FakeCalls $fake | Should -HaveCount 0
        }
    }
}
